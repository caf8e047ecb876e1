## Tests of the Octave plug-ins Osmeric.oct, run inside Octave:
##   [n, nmax] = test ("osmeric_tests", "quiet", stdout)
## with the plug-in's directory and this one on the load path, and the
## environment variable OSMERIC_VARIANT set to volumetric or planar, and
## OSMERIC_PARALLEL set to 1 for the parallel build.

## An oracle of its own, sharing no code with the plug-in: mirror index
## vectors pad the image, convn sums 1 - I over the ball mask. On
## integer-valued images every partial sum is exact in single and in double
## precision, whatever the order, so the plug-in must match it to the bit.
%!function m = mirror_positions (i, n)
%!  ## 0-based positions, reflected without repeating the edge, period 2n - 2.
%!  if (n == 1)
%!    m = zeros (size (i));
%!  else
%!    p = 2 * n - 2;
%!    m = mod (i, p);
%!    m(m >= n) = p - m(m >= n);
%!  endif
%!endfunction

%!function parallel = is_parallel ()
%!  parallel = strcmp (getenv ("OSMERIC_PARALLEL"), "1");
%!endfunction

%!function planar = is_planar ()
%!  planar = strcmp (getenv ("OSMERIC_VARIANT"), "planar");
%!endfunction

%!function R = footprint_term (I, g)
%!  if (is_planar ())
%!    R = disc_term (I, g);
%!  else
%!    R = ball_term (I, g);
%!  endif
%!endfunction

## The planar reading: pages are channels; of a 4-D I, the first page of
## each channel. One disc sum per plane.
%!function R = disc_term (I, g)
%!  sz = size (I);
%!  sz(end+1:4) = 1;
%!  if (ndims (I) == 4)
%!    planes = reshape (I(:,:,1,:), sz(1), sz(2), sz(4));
%!  else
%!    planes = I;
%!  endif
%!  R = zeros (sz(1), sz(2), size (planes, 3));
%!  if (g < 1)
%!    return;
%!  endif
%!  r = floor ((g - 1) / 2);
%!  [dx, dy] = ndgrid (-r:r);
%!  disc = double (4 * (dx.^2 + dy.^2) < g^2);
%!  for a = 1:2
%!    index{a} = mirror_positions ((-r:sz(a)-1+r), sz(a)) + 1;
%!  endfor
%!  for c = 1:size (planes, 3)
%!    R(:,:,c) = conv2 (1 - double (planes(index{1}, index{2}, c)), disc, "valid");
%!  endfor
%!endfunction

%!function R = ball_term (I, g)
%!  sz = size (I);
%!  sz(end+1:4) = 1;
%!  R = zeros (sz);
%!  if (g < 1)
%!    return;
%!  endif
%!  r = floor ((g - 1) / 2);
%!  [dx, dy, dz] = ndgrid (-r:r);
%!  ball = double (4 * (dx.^2 + dy.^2 + dz.^2) < g^2);
%!  for a = 1:3
%!    index{a} = mirror_positions ((-r:sz(a)-1+r), sz(a)) + 1;
%!  endfor
%!  for c = 1:sz(4)
%!    R(:,:,:,c) = convn (1 - double (I(index{1}, index{2}, index{3}, c)), ball, "valid");
%!  endfor
%!endfunction

%!function assert_same (observed, expected, varargin)
%!  ## Same class, same size, same values (NaN matching NaN), with a label.
%!  if (! (strcmp (class (observed), class (expected)) && isequaln (observed, expected)))
%!    error ("Osmeric:test", "%s: got %s, expected %s", sprintf (varargin{:}),
%!           mat2str (observed, 17), mat2str (expected, 17));
%!  endif
%!endfunction

%!shared I, classes
%! rand ("state", 5);
%! I = randi ([-2 3], 6, 5, 4);
%! classes = {"double", "single", "int8", "uint8", "int16", "uint16", ...
%!            "int32", "uint32", "int64", "uint64"};

## Footprint sizes: on one pixel of 0, every member reads that pixel.
%!test
%! if (is_planar ())
%!   counts = [1 1 9 9 21 25 37 45 69 69];
%! else
%!   counts = [1 1 19 27 81 93 179 251 389 485 739 895 1189 1365 1791 2103];
%! endif
%! for g = 1:numel (counts)
%!   assert (Osmeric (0, g), counts(g));
%! endfor

## Hand-computed mirror cases at diameter 3. The ball has 9 members with
## dx = 0, 5 with dx = -1, 5 with dx = 1: 1 - I = [1 1 0] gives [19 14 10],
## along every axis. The disc has 3 of each: [9 6 6] along rows and
## columns, while pages are channels of one pixel each.
%!test
%! if (is_planar ())
%!   cases = {[0 0 1], [9 6 6];
%!            [0; 0; 1], [9; 6; 6];
%!            cat(3, 0, 0, 1), cat(3, 9, 9, 0);
%!            [0 1], [3 6];
%!            [1 0 1 1 0], [6 3 3 3 3]};
%! else
%!   cases = {[0 0 1], [19 14 10];
%!            [0; 0; 1], [19; 14; 10];
%!            cat(3, 0, 0, 1), cat(3, 19, 14, 10);
%!            [0 1], [9 10];
%!            [1 0 1 1 0], [10 9 5 5 9]};
%! endif
%! for k = 1:rows (cases)
%!   assert (Osmeric (cases{k,1}, 3), cases{k,2});
%! endfor

## The independent cross-check, bit for bit: odd sizes, 2-D, 3-D and 4-D
## shapes, axes shorter than the footprint, odd and even diameters.
%!test
%! rand ("state", 11);
%! shapes = {[7 5], [6 5 4], [5 4 3 2], [2 3], [1 1 4], [3 1 2 2], [9 8 7], [4 6 5 3]};
%! for s = 1:numel (shapes)
%!   A = randi ([-3 4], shapes{s});
%!   for g = [0 1 2 3 4 5 6 7 8 9 12]
%!     R = Osmeric (A, g);
%!     assert_same (R, footprint_term (A, g), "shape %s, diameter %d", mat2str (shapes{s}), g);
%!   endfor
%! endfor

## Every accepted class gives the double term of its values.
%!test
%! for k = 1:numel (classes)
%!   J = I;
%!   if (any (strcmp (classes{k}, {"uint8", "uint16", "uint32", "uint64"})))
%!     J = I + 2;  # unsigned classes: keep every value
%!   endif
%!   R = Osmeric (cast (J, classes{k}), 5);
%!   assert (class (R), "double");
%!   assert_same (R, footprint_term (J, 5), "class %s", classes{k});
%! endfor
%! assert (Osmeric (I > 0, 5), footprint_term (double (I > 0), 5));

## Complex arrays count their real part only.
%!test
%! assert (Osmeric (complex (I, 7 * I + 1), 4), Osmeric (I, 4));
%! assert (Osmeric (complex (single (I), single (3)), 4), Osmeric (I, 4));
%! assert (Osmeric (I + 2i, 4), Osmeric (I, 4));

## One pixel at diameter 1: R = 1 - I, with I converted to single precision,
## 64-bit integers from their full value (not through double).
%!test
%! cases = {int8(-128), -128;
%!          uint8(255), 255;
%!          int16(-32768), -32768;
%!          uint16(65535), 65535;
%!          int32(2147483647), 2147483648;
%!          int32(16777217), 16777216;
%!          uint32(4294967295), 4294967296;
%!          uint32(3000000000), 3000000000;
%!          int64(4294967296), 4294967296;
%!          int64(5000000000), 5000000000;
%!          int64(-5), -5;
%!          uint64(4294967303), 4294967296;
%!          intmax("uint64"), 18446744073709551616;
%!          int64(2)^53 + int64(2)^29 + 1, 2^53 + 2^30;
%!          uint64(2)^53 + uint64(2)^29 + 1, 2^53 + 2^30;
%!          0.1, 0.100000001490116119384765625;
%!          1e300, Inf;
%!          -1e300, -Inf;
%!          single(0.1), 0.100000001490116119384765625;
%!          true, 1;
%!          false, 0};
%! for k = 1:rows (cases)
%!   R = Osmeric (cases{k,1}, 1);
%!   assert_same (R, double (single (1) - single (cases{k,2})), "case %d", k);
%! endfor
%! assert (isnan (Osmeric (single (NaN), 1)));
%! assert (isnan (Osmeric (NaN, 1)));

## Shapes: the result is made 4-D, and Octave drops its trailing singletons.
%!test
%! if (is_planar ())
%!   four = {[4 5 6 2], [4 5 2]; [4 5 1 2], [4 5 2]; [2 2 2 2 1], [2 2 2]};
%! else
%!   four = {[4 5 6 2], [4 5 6 2]; [4 5 1 2], [4 5 1 2]; [2 2 2 2 1], [2 2 2 2]};
%! endif
%! cases = [four;
%!          {[4 5], [4 5];
%!          [1 1], [1 1];
%!          [4 5 6], [4 5 6];
%!          [0 5], [0 0 0 0];
%!          [5 0], [0 0 0 0];
%!          [0 0], [0 0 0 0];
%!          [4 5 0], [0 0 0 0];
%!          [4 5 6 0], [0 0 0 0];
%!          [0, 2^31 - 1], [0 0 0 0]}];
%! for k = 1:rows (cases)
%!   R = Osmeric (zeros (cases{k,1}), 3);
%!   assert_same (size (R), cases{k,2}, "shape %s", mat2str (cases{k,1}));
%!   assert (class (R), "double");
%! endfor

## A last dimension above 1: the channels are independent volumes.
%!test
%! rand ("state", 3);
%! A = randi ([0 1], 5, 4, 3, 3);
%! R = Osmeric (A, 5);
%! for c = 1:3
%!   if (is_planar ())
%!     assert (R(:,:,c), Osmeric (A(:,:,1,c), 5));
%!   else
%!     assert (R(:,:,:,c), Osmeric (A(:,:,:,c), 5));
%!   endif
%! endfor

## What the import refuses gives an empty 0x0x0x0 result, and no error.
%!test
%! refused = {"abc", {1, 2}, struct("a", 1), @sin, ones(2, 2, 2, 2, 2), ...
%!            int8(ones(1, 1, 1, 1, 3)), sparse([1 0; 0 1]), sparse(true(2)), char(zeros(3, 3, 3))};
%! for k = 1:numel (refused)
%!   R = Osmeric (refused{k}, 3);
%!   assert_same (size (R), [0 0 0 0], "argument %d", k);
%!   assert (class (R), "double");
%! endfor

## Arguments after the second are ignored; a call without an output sets ans.
%!test
%! R = Osmeric (I, 3);
%! assert (Osmeric (I, 3, 7), R);
%! assert (Osmeric (I, 3, "x", {}, I), R);
%! Osmeric (I, 3);
%! assert (ans, R);

## The diameter is the truncated first element, of any class and shape.
%!test
%! diameters = {5, 5; single(5.8), 5; int8(5), 5; uint16(5), 5; uint64(5), 5;
%!              [5 7 9], 5; [5 1; 2 3], 5; cat(3, 5, 1), 5; ones(2, 2, 2, 2) * 5, 5;
%!              complex(5, 9), 5; true, 1; [true false], 1; 2.9, 2; 0.99, 0; 0.5, 0;
%!              0, 0; -7, -7; int32(-3), -3; NaN, 0; Inf, 0; -Inf, 0; 3e9, 0};
%! for k = 1:rows (diameters)
%!   R = Osmeric (I, diameters{k,1});
%!   assert_same (R, footprint_term (I, diameters{k,2}), "diameter argument %d", k);
%! endfor
%! assert (Osmeric (I, 0.5), zeros (size (I)));

## Refused calls raise Octave errors with identifiers, and Octave goes on.
%!error <expected R = Osmeric\(I, D\)> Osmeric (1)
%!error id=Osmeric:badArgument Osmeric ()
%!error id=Osmeric:badArgument Osmeric (1)
%!error id=Osmeric:badArgument Osmeric (1, [])
%!error id=Osmeric:badArgument Osmeric (1, zeros (3, 0))
%!error id=Osmeric:badArgument Osmeric (1, "5")
%!error id=Osmeric:badArgument Osmeric (1, {5})
%!error id=Osmeric:badArgument Osmeric (1, struct ("d", 5))
%!error id=Osmeric:badArgument Osmeric (1, sparse (5))
%!error id=Osmeric:badArgument Osmeric (1, 5 * ones (1, 1, 1, 1, 2))
%!error <diameter 46341 is above> Osmeric (1, 46341)
%!error id=Osmeric:badArgument Osmeric (1, 46341)
%!error <the image I, of size 4294967301 x 0, is refused: its dimension 1 has 4294967301 elements> Osmeric (zeros (2^32 + 5, 0), 3)
%!error <the diameter argument D, of size 65536 x 65536, is refused: it has 4294967296 elements> Osmeric (1, zeros (65536, 65536, "int8"))
%!error id=Osmeric:badArgument Osmeric (1, zeros (65536, 65536, "int8"))
%!error id=Osmeric:badArgument Osmeric (zeros (0, 2^31), 3)
%!error id=Osmeric:badArgument Osmeric (zeros (0, 3, 2^32 + 1), 3)

%!test
%! try
%!   Osmeric (I);
%!   error ("test:noError", "no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:badArgument");
%!   assert (strncmp (err.message, "Osmeric: expected", 17));
%! end_try_catch
%! assert (Osmeric (0, 3), 19 - 10 * is_planar ());

## "help Osmeric" shows the help text beside the plug-in.
%!test
%! text = evalc ("help Osmeric");
%! assert (! isempty (strfind (text, "R = Osmeric(I, D)")));
%! assert (! isempty (strfind (text, "Osmeric:outOfMemory")));
%! assert (! isempty (strfind (text, "Ctrl-C")));

## Memory running out, made real by lowering this process's soft limit of
## address space just above what it uses: each stage of a call that cannot
## get its memory raises Osmeric:outOfMemory, and Octave goes on.
%!function kb = address_space_in_use ()
%!  status = fileread ("/proc/self/status");
%!  kb = str2double (regexp (status, 'VmSize:\s*(\d+)', "tokens", "once"){1});
%!endfunction

%!function set_address_space_limit (bytes)
%!  [status, out] = system (sprintf ("prlimit --pid %d --as=%s:", getpid (), bytes));
%!  if (status != 0)
%!    error ("Osmeric:test", "prlimit: %s", out);
%!  endif
%!endfunction

%!function err = call_with_room (I, megabytes, D = 3)
%!  err = [];
%!  set_address_space_limit (sprintf ("%d", address_space_in_use () * 1024 + megabytes * 2^20));
%!  unwind_protect
%!    Osmeric (I, D);
%!  unwind_protect_cleanup
%!    set_address_space_limit ("unlimited");
%!  end_unwind_protect
%!endfunction

%!test
%! ## 512 rows, 400 columns, 300 pages: 234 MiB per float image, 469 MiB as
%! ## the double result.
%! I = zeros (512, 400, 300, "uint8");
%! stages = {100, ["out of memory: the single-precision copy of the image I, of size ", ...
%!                 "512 x 400 x 300 \\(234.4 MiB\\), could not be allocated\\.$"];
%!           234 + 64, ["out of memory: the result image, 512 x 400 x 300 x 1 single ", ...
%!                      "\\(234.4 MiB\\), could not be allocated: ", ...
%!                      "\\[instance\\(0,0,0,0,[^,]*,non-shared\\)\\] CImg<float>::CImg\\(\\) : ", ...
%!                      "Failed to allocate memory for image \\(400,512,300,1\\)\\."];
%!           2 * 234 + 160, ["out of memory: the result array, 512 x 400 x 300 x 1 double ", ...
%!                           "\\(468.8 MiB\\), could not be allocated\\."]};
%! if (is_parallel ())
%!   ## Each thread holds a ring of its own, about 100 MiB for all of them
%!   ## here: within that room the kernel's buffers may be the first to fail.
%!   stages{3,2} = ["(" stages{3,2} "|out of memory: the kernel's working buffers ", ...
%!                  "could not be allocated\\.)"];
%! endif
%! for k = 1:rows (stages)
%!   try
%!     call_with_room (I, stages{k,1});
%!     error ("Osmeric:test", "stage %d: no error raised", k);
%!   catch err
%!     assert (err.identifier, "Osmeric:outOfMemory");
%!     assert (! isempty (regexp (err.message, ["^Osmeric: " stages{k,2}], "once")), err.message);
%!   end_try_catch
%! endfor
%! assert (size (Osmeric (I(1:8, 1:8, 1:8), 3)), [8 8 8]);
%! ## The input image goes once the kernel is done, before the result array
%! ## is made: the peak is the result image and that array, 12 bytes per
%! ## element (703 MiB), which fits here where the 16 of the three would not.
%! ## D = 0 needs no kernel buffers, whose threads' rings would blur the
%! ## difference in the parallel build.
%! call_with_room (I, 3 * 234 + 100, 0);

## The help file alone, first on the path: it raises a clear error instead
## of running as a script or hiding the plug-in for good.
%!test
%! help_file = fullfile (fileparts (which ("Osmeric")), "Osmeric.m");
%! alone = tempname ();
%! mkdir (alone);
%! unwind_protect
%!   copyfile (help_file, alone);
%!   addpath (alone);
%!   try
%!     Osmeric (1, 3);
%!     error ("Osmeric:test", "the help file did not raise an error");
%!   catch err
%!     assert (err.identifier, "Osmeric:pluginNotFound");
%!     assert (! isempty (strfind (err.message, "cmake --build build")), err.message);
%!     assert (! isempty (strfind (err.message, alone)), err.message);
%!   end_try_catch
%! unwind_protect_cleanup
%!   rmpath (alone);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (alone, "s");
%! end_unwind_protect
%! assert (Osmeric (0, 1), 1);

## Values Octave holds in other forms than a full array (ranges, diagonal
## and permutation matrices, scalars) are read as the full array they show.
%!test
%! [~, ~, P] = lu (magic (4));
%! cases = {1:5, [1 2 3 4 5];
%!          (0:0.5:3)', [0; 0.5; 1; 1.5; 2; 2.5; 3];
%!          eye(4), full(eye(4));
%!          single(eye(3)), full(single(eye(3)));
%!          2 * eye(3, 5), full(2 * eye(3, 5));
%!          P, full(P);
%!          true, 1;
%!          int16(-4), -4;
%!          complex(eye(2), eye(2)), eye(2) + 0};
%! for k = 1:rows (cases)
%!   assert_same (Osmeric (cases{k,1}, 3), Osmeric (double (cases{k,2}), 3), "case %d", k);
%! endfor

## A signal that asks for no stop, a child process ending during the call,
## costs the call its work so far but not its bits: it is made again.
%!test
%! rand ("seed", 7);
%! I = rand (96, 96, 96, "single");
%! expected = Osmeric (I, 61);
%! for delay = [0.05 0.2]
%!   system (sprintf ("sleep %g", delay), false, "async");
%!   assert_same (Osmeric (I, 61), expected);
%! endfor
