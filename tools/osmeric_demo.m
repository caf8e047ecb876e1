## octave-cli -q -H --norc tools/osmeric_demo.m PLUGIN_DIR PNG_FILE
## The main job on a bundled example: R = Osmeric(I, 9) on a noisy sphere
## mask of 96^3 voxels; prints the result's size, statistics and the time,
## and writes the middle slice of I beside the same slice of R as a PNG.
1;

function g = to_gray (slice)
  ## Each panel stretched to its own range, so both read at a glance.
  lo = min (slice(:));
  hi = max (slice(:));
  g = uint8 (round (255 * (slice - lo) / max (hi - lo, eps)));
endfunction

args = argv ();
addpath (args{end-1});
png = args{end};

n = 96;
diameter = 9;
[r, c, p] = ndgrid ((1:n) - (n + 1) / 2);
sphere = r.^2 + c.^2 + p.^2 < 30^2;
randn ("state", 7);
rand ("state", 7);
I = single (sphere) + single (0.25 * randn (n, n, n));  # noise on every voxel
flip = rand (n, n, n) < 0.02;                             # and 2% of voxels flipped
I(flip) = 1 - I(flip);

tic;
R = Osmeric (I, diameter);
seconds = toc;

printf ("R = Osmeric(I, %d) on a %dx%dx%d single noisy sphere mask (radius 30)\n",
        diameter, n, n, n);
printf ("size(R) = %s, class %s\n", mat2str (size (R)), class (R));
printf ("min %.4f  max %.4f  mean %.4f\n", min (R(:)), max (R(:)), mean (R(:)));
printf ("inside the sphere R(48,48,48) = %.4f, outside R(1,1,1) = %.4f (the ball has 389 points)\n",
        R(48, 48, 48), R(1, 1, 1));
printf ("time: %.3f s\n", seconds);

## Middle slice, magnified 4x: input on the left, term on the right.
middle = n / 2;
panels = [to_gray(double (I(:, :, middle))), repmat(uint8(128), n, 2), to_gray(R(:, :, middle))];
imwrite (uint8 (kron (panels, ones (4))), png);
printf ("middle slice, input | term: %s\n", png);
