## The first calls of an Octave session, one session per process:
## octave-cli -q -H --norc bench/octave/octave_first_calls.m DIR CALL [N [CALLS]]
## DIR holds Osmeric.oct (CALL "osmeric": R = Osmeric (I, 3)) or
## octave_floor.oct (CALL "floor": R = octave_floor (I), a fresh double
## array of 1 - I written in Octave's own way). I is an N^3 single volume
## (default 256), and R holds the last result while the next is made, as a
## user's loop would. Prints the time of each of the first CALLS calls
## (default 10) on one line, in seconds; scripts/bench-first-calls.sh runs
## sessions of several builds in turn.
1;

args = argv ();
addpath (args{1});
n = 256;
if (numel (args) > 2)
  n = str2double (args{3});
endif
calls = 10;
if (numel (args) > 3)
  calls = str2double (args{4});
endif
if (strcmp (args{2}, "floor"))
  f = @(I) octave_floor (I);
else
  f = @(I) Osmeric (I, 3);
endif
I = rand (n, n, n, "single");
times = zeros (1, calls);
for k = 1:calls
  tic;
  R = f (I);
  times(k) = toc;
endfor
printf (" %.4f", times);
printf ("\n");
