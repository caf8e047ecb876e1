## R = convn_term (I, g, axes)
## The footprint sums of the plug-in through Octave's convn, sharing no code
## with it: the ball (axes = 3) or the disc of every page (axes = 2) of
## diameter g, summed over 1 - I in the class of I. Mirror index vectors pad
## the first `axes` dimensions by the reach; the mask has extent 1 along the
## others, so each slab beyond them is summed alone. On integer-valued
## images every partial sum is exact in single and in double precision,
## whatever the order of convn, so the plug-in must match it to the bit.
## The Octave tests' oracle and the Octave benchmark's comparison.
function R = convn_term (I, g, axes)
  if (g < 1)
    R = zeros (size (I), class (I));
    return;
  endif
  r = floor ((g - 1) / 2);
  offsets = cell (1, axes);
  [offsets{:}] = ndgrid (-r:r);
  squared = zeros (size (offsets{1}));
  for a = 1:axes
    squared += offsets{a} .^ 2;
  endfor
  footprint = cast (4 * squared < g^2, class (I));
  index = repmat ({":"}, 1, max (ndims (I), axes));
  for a = 1:axes
    index{a} = mirror_positions ((-r:size (I, a)-1+r), size (I, a)) + 1;
  endfor
  R = convn (1 - I(index{:}), footprint, "valid");
endfunction

function m = mirror_positions (i, n)
  ## 0-based positions, reflected without repeating the edge, period 2n - 2.
  if (n == 1)
    m = zeros (size (i));
  else
    p = 2 * n - 2;
    m = mod (i, p);
    m(m >= n) = p - m(m >= n);
  endif
endfunction
