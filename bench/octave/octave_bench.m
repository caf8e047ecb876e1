## The whole call in Octave, beside the least such a call can cost:
## octave-cli -q -H --norc bench/octave/octave_bench.m PLUGIN_DIR FLOOR_DIR [N]
## Side by side in one Octave run, on an N^3 single volume (default 256):
## Osmeric(I, 0), (I, 3), (I, 9), convn on a hand-padded single array at
## D = 3 (Octave's own way to the same sums), and the floor: a trivial
## native plug-in that returns 1 - I as a fresh double array. Medians of
## five calls, after one warm-up call each.
1;

function t = median_time (f, repeats)
  f ();  # warm-up: the first call pays for loading and first touches
  times = zeros (1, repeats);
  for k = 1:repeats
    tic;
    f ();
    times(k) = toc;
  endfor
  t = median (times);
endfunction

args = argv ();
## convn_term, the Octave tests' oracle: Octave's own way to the same sums.
addpath (args{1}, args{2},
         fullfile (fileparts (mfilename ("fullpath")), "..", "..", "tests", "octave"));
n = 256;
if (numel (args) > 2)
  n = str2double (args{3});
endif
rand ("state", 1);
mask = single (rand (n, n, n) > 0.5);   # an integer image: a binary mask
noise = rand (n, n, n, "single");       # a non-integer one
repeats = 5;

calls = {"octave_floor(I), NDArray(dims) then 1 - I", @() octave_floor (mask);
        "octave_floor(I, 'once'), written once, huge pages", @() octave_floor (mask, "once");
        "Osmeric(I, 0)", @() Osmeric (mask, 0);
        "Osmeric(I, 3)", @() Osmeric (mask, 3);
        "Osmeric(I, 9)", @() Osmeric (mask, 9);
        "Osmeric(I, 9), I random", @() Osmeric (noise, 9);
        "convn, hand-padded single, D = 3", @() convn_term (mask, 3, 3)};
times = zeros (rows (calls), 1);
for k = 1:rows (calls)
  times(k) = median_time (calls{k,2}, repeats);
endfor
floor_time = times(1);
printf ("Octave %s, %d^3 single, median of %d calls\n", version (), n, repeats);
printf ("%-50s %9s %9s\n", "call", "seconds", "x floor");
for k = 1:rows (calls)
  printf ("%-50s %9.4f %9.2f\n", calls{k,1}, times(k), times(k) / floor_time);
endfor
