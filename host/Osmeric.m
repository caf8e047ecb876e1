function varargout = Osmeric(varargin)
%OSMERIC  Regularisation term: the sum of 1 - I over a ball or disc.
%   R = Osmeric(I, D) returns, for every pixel of every channel of the image
%   I, the sum of 1 - I over a footprint of diameter D centred on the pixel.
%   R is a new real double array.
%
%   The sum is formed in single precision, one footprint point after the
%   other in a fixed order (depth offset outermost, then rows, then columns),
%   so the result is the same on every machine. The elements of I are first
%   converted to single precision (see Classes).
%
%   Diameter
%     D is taken from the first element of the second argument, D(1), of any
%     logical or numeric class and any shape: its value in single precision
%     is truncated toward zero. 5, single(5.8), int8(5) and [5 7 9] all give
%     5; true gives 1; 2.9 gives 2. A diameter whose truncation is 0 or
%     less (0.5, -7), or does not fit a signed 32-bit integer (NaN, Inf,
%     -Inf, 3e9), gives an empty footprint and a result of zeros; so does
%     2147483647, which is 2^31 in single precision. Diameters from 46341
%     to 2147483520, the largest single-precision value below 2^31, are
%     refused (2147483583 too, which single precision rounds to 2147483520).
%
%     The footprint holds the integer offsets v, one per axis, with
%     |v|^2 < D^2/4: a ball over rows, columns and pages, or a disc over rows
%     and columns. Diameters 1 and 2 give the pixel alone, 3 the pixel and
%     its 18 face and edge neighbours, 4 the full 3x3x3 cube, 9 a ball of 389
%     points.
%
%   Mirror rule
%     Positions outside the image are reflected at its borders, the edge
%     pixel not repeated (d c b | a b c d | c b a), again and again when the
%     footprint is longer than the axis. An axis of one pixel always reads
%     that pixel.
%
%   Variants
%     Volumetric (Linux Osmeric.mexa64, 64-bit Windows Osmeric.mexw64,
%     32-bit Windows Osmeric.mexw32, and the GNU Octave plug-in
%     octave/Osmeric.oct): the footprint is a ball
%     over rows, columns and pages, channel by channel.
%       m x n          -> m x n: one volume of one page
%       m x n x p      -> m x n x p: the p pages are the slices of one volume
%       m x n x p x q  -> m x n x p x q: q channels, each a volume of p pages
%     An image of one page is therefore mirrored onto itself along the pages:
%     from D = 3 on, the ball counts the pixels of that page more than once.
%
%     Planar (macOS Osmeric.mexmaci64 for Intel Macs and Osmeric.mexmaca64
%     for Apple silicon, and the GNU Octave plug-in octave/planar/Osmeric.oct):
%     the footprint is a disc over rows and columns. The macOS plug-ins are
%     cross-built on Linux: their structure (bundle, exports, imports) and
%     the bits of the arm64 kernels, run under emulation, are tested; loading
%     into MATLAB on a Mac is not.
%       m x n          -> m x n: one plane
%       m x n x p      -> m x n x p: the p pages are independent channels
%       m x n x p x q  -> m x n x q: the disc sum over the first page of
%                         each of the q channels
%
%     R is made with four dimensions [rows, columns, pages, channels]. MATLAB
%     keeps the trailing singletons only as far as size shows them; GNU
%     Octave drops them: size(R) of a 2-D result shows two entries, of a
%     3-D one three.
%
%   Classes
%     I may be logical, double, single, int8, uint8, int16, uint16, int32,
%     uint32, int64 or uint64, real or complex, with up to four dimensions.
%     Complex I counts its real part only. logical, single and the 8- and
%     16-bit integers convert exactly; double, int32, uint32, int64 and
%     uint64 are rounded to the nearest single (double 0.1 counts as
%     0.100000001490116, int32 16777217 as 16777216, 1e300 as Inf).
%     An I of another class (char, cell, struct, function handle), a sparse
%     I, an I with more than four dimensions, or an I with no element gives
%     an empty R of size 0x0x0x0, without an error. Arguments after the
%     second are ignored.
%
%   Saturation
%     The sums are single precision: once a sum reaches 2^24 = 16777216,
%     adding 1 no longer changes it. On a zero image every sum is the
%     footprint's point count, so from D = 318 for the ball (16835613
%     points) and D = 4622 for the disc (16778281 points) a zero image gives
%     16777216 everywhere.
%
%   Cost
%     The time grows with the pixel count times the footprint's size (the
%     ball of D points has about 0.52 D^3 points, the disc about 0.79 D^2).
%     Images whose values are integers (masks, labels, integer classes) take
%     a faster exact path from D = 12 on for the ball (D = 11 for the disc),
%     whose cost grows with D^2 instead; a random (non-integer) image costs
%     about 2 to 3 times a mask at D = 41. Diameters of some thousands take
%     hours on any image. Timings are in the sources' docs/performance.md.
%
%     Memory: beyond I, a call adds about 12 bytes per voxel at its peak: R
%     (8 bytes per element) and the single-precision result image it is
%     made from (4 bytes). The single-precision copy of I (4 bytes per
%     element) is released once the kernel is done, before R is made. A
%     small workspace for the footprint comes on top, and in GNU Octave a
%     complex I is read through a copy of its real part, released as soon
%     as the single-precision copy exists. The first call of a process
%     whose result takes 8 MiB or more then briefly maps and touches as much
%     memory again (8 bytes per element), so that the second call, made
%     while the first result is kept, finds that memory ready; it does so
%     only where the memory the process may take (free memory, and a batch
%     job's memory limit) holds it twice.
%
%     Threads: a call runs on the thread that makes it. The parallel build
%     (cmake --preset linux-parallel, then cmake --build --preset
%     linux-parallel, or --preset octave-parallel for the Octave plug-ins
%     alone) spreads each large call over the CPUs the process may run on
%     (its CPU affinity, as taskset or a scheduler's CPUs per task set it),
%     with the same bits; small calls stay on the calling thread. The
%     environment variable OSMERIC_NUM_THREADS, read at each call, sets a
%     lower count; a value that is not a positive integer is ignored. Only
%     the parallel build reads it, and no other variable. On 15 shared cores
%     of an AMD EPYC machine, large volumes ran 3 to 10 times as fast as on
%     one thread, large planes 2 to 4 times. Its threads are joined when
%     the plug-in is unloaded (clear Osmeric). The Windows plug-ins are
%     always single-threaded: their workers would have to be joined at
%     unload, under the loader lock, which the threads need themselves.
%
%   Ctrl-C and termination
%     GNU Octave: Ctrl-C stops a call within about 0.2 s, with no result
%     assigned and every buffer released; the next call works as usual.
%     A termination request (SIGTERM, as timeout or a cancelled batch job
%     sends it) stops a call as promptly, and Octave then ends as it does
%     on SIGTERM. Another signal that Octave catches during a call (a child
%     process ending) makes the call start again: the same result, later.
%     MATLAB: the plug-ins use only six array functions of the host and no
%     other service of it, so they cannot see MATLAB's Ctrl-C: a call runs
%     to its end.
%
%   Errors
%     A call with fewer than two arguments, a diameter argument with no
%     readable element (empty, char, cell, struct, sparse), a diameter from
%     46341 to 2147483520, or an argument with an extent of 2^31 or more or with 2^32
%     elements or more (2^30 in the 32-bit Windows plug-in) is refused; so is
%     a call whose images do not fit in memory. No result is returned.
%       GNU Octave: the call raises one ordinary error, which try/catch
%       catches, with the identifier Osmeric:badArgument for a refused call
%       and Osmeric:outOfMemory when memory runs out. The message names the
%       argument at fault or what could not be allocated, with sizes as
%       rows x columns x pages x channels.
%       MATLAB: the image library writes one line "[CImg] *** <exception>
%       *** <message>" on standard error; the exception then leaves the
%       plug-in with the same message, and MATLAB reports it as an
%       unexpected exception from the MEX file. On Windows no exception
%       leaves the plug-in: the line, when there is one, is the only report,
%       and MATLAB says that no output was assigned.
%
%   Example
%     [x, y, z] = ndgrid(-20:20);
%     I = double(x.^2 + y.^2 + z.^2 < 15^2);  % a ball of ones
%     R = Osmeric(I, 9);
%     R(21, 21, 21)   % 0: the whole footprint lies inside the ball
%     R(1, 1, 1)      % 389: the whole footprint lies outside it
%
%   This file is the help. Where it runs instead of the plug-in, the
%   plug-in is missing from its folder or cannot be loaded there.
%
%   Osmeric @PROJECT_VERSION@: CHANGELOG.md says what each version holds.

  % Only reached when the compiled plug-in is not found beside this file,
  % or (GNU Octave finding the MATLAB file Osmeric.mexa64) cannot be loaded.
  here = fileparts(mfilename('fullpath'));
  error('Osmeric:pluginNotFound', ...
        ['Osmeric: the compiled plug-in was not found in %s. Build it with\n' ...
         '  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build\n' ...
         'in the Osmeric sources, then add the folder that holds it:\n' ...
         '  GNU Octave: addpath(''<sources>/build/octave'')  (the ball; build/octave/planar for the disc)\n' ...
         '  MATLAB:     addpath(''<sources>/build'')  (Osmeric.mexa64)'], here);
end

% Run by "test Osmeric" in GNU Octave, against the plug-in on the path.
%!shared volumetric
%! volumetric = ndims (Osmeric (zeros (1, 1, 2, 2), 1)) == 4;

% Diameter: its first element, in single precision, truncated: 4.99999999
% is 5 in single precision.
%!test
%! I = rand (6, 5, 4);
%! for D = {single(5.8), int8(5), [5 7 9], 4.99999999}
%!   assert (Osmeric (I, D{1}), Osmeric (I, 5));
%! end
%! assert (Osmeric (I, true), Osmeric (I, 1));
%! assert (Osmeric (I, 2.9), Osmeric (I, 2));
%! for D = {0.5, -7, NaN, Inf, -Inf, 3e9, 2147483584, 2147483647}
%!   assert (Osmeric (I, D{1}), zeros (size (I)));
%! end
%!error <diameter 46341 is above the largest supported diameter 46340> Osmeric (0, 46341)
%!error <diameter 2147483520 is above> Osmeric (0, 2147483520)
%!error <diameter 2147483520 is above> Osmeric (0, 2147483583)
%!error id=Osmeric:badArgument Osmeric (0, single (2147483520))

% The footprint: |v|^2 < D^2/4, a ball of 19, 27 and 389 points for D = 3,
% 4 and 9, or a disc; on a zero image each sum is the point count.
%!test
%! for D = [1 2 3 4 9]
%!   [x, y, z] = ndgrid (-D:D);
%!   if (volumetric)
%!     points = nnz (x.^2 + y.^2 + z.^2 < D^2 / 4);
%!     R = Osmeric (zeros (21, 21, 21), D);
%!     assert (R(11, 11, 11), points);
%!   else
%!     points = nnz (x(:, :, 1).^2 + y(:, :, 1).^2 < D^2 / 4);
%!     R = Osmeric (zeros (21, 21, 2), D);
%!     assert (R(11, 11, :), points * ones (1, 1, 2));
%!   end
%!   assert (points == 1 || ! volumetric || points == [19 27 389](D == [3 4 9]));
%! end

% The mirror rule on a row [a b c d]: at a, the footprint's column offsets
% -1 and +1 both read b; the row of one pixel, and the single page, read
% themselves.
%!test
%! R = Osmeric ([0.5 0.25 0 0], 3);
%! if (volumetric)
%!   assert (R(1), 9 * 0.5 + 10 * 0.75);
%! else
%!   assert (R(1), 3 * 0.5 + 6 * 0.75);
%! end

% The result's shape per variant.
%!test
%! if (volumetric)
%!   assert (size (Osmeric (zeros (3, 4, 5, 2), 3)), [3 4 5 2]);
%! else
%!   assert (size (Osmeric (zeros (3, 4, 5, 2), 3)), [3 4 2]);
%! end
%! assert (size (Osmeric (zeros (3, 4), 3)), [3 4]);

% Classes: converted to single first; other classes give an empty result.
%!test
%! assert (Osmeric (int32 (16777217), 1), 1 - 16777216);
%! assert (Osmeric (0.1, 1), double (single (1) - single (0.1)));
%! assert (Osmeric (complex (0.5, 3), 1), 0.5);
%! assert (Osmeric (uint8 ([0 1; 2 3]), 1), [1 0; -1 -2]);
%! for I = {'abc', {1}, struct('a', 1), @sin, sparse(1), zeros(0, 3)}
%!   assert (size (Osmeric (I{1}, 3)), [0 0 0 0]);
%! end

% Saturation: once a sum reaches 2^24 adding 1 changes it no more.
%!test
%! if (volumetric)
%!   [below, from] = deal (317, 318);
%! else
%!   [below, from] = deal (4621, 4622);
%! end
%! assert (Osmeric (0, below) < 16777216);
%! assert (Osmeric (0, from), 16777216);

%!error <expected R = Osmeric\(I, D\)> Osmeric (1)
%!error id=Osmeric:badArgument Osmeric (1, [])
%!error id=Osmeric:badArgument Osmeric (1, 'a')

% The example above.
%!test
%! [x, y, z] = ndgrid (-20:20);
%! R = Osmeric (double (x.^2 + y.^2 + z.^2 < 15^2), 9);
%! assert (R(21, 21, 21), 0);
%! if (volumetric)
%!   assert (R(1, 1, 1), 389);
%! end

%!demo
%! % A ball of ones in a volume of zeros: the term is 0 deep inside the
%! % ball, the footprint's point count far outside it, and between the two
%! % across the ball's surface.
%! [x, y, z] = ndgrid (-20:20);
%! I = double (x.^2 + y.^2 + z.^2 < 15^2);
%! tic;
%! R = Osmeric (I, 9);
%! fprintf ('R = Osmeric(I, 9) on a %d x %d x %d ball of ones: %.3f s\n', size (I), toc);
%! fprintf ('R(21, 21, 21) = %g, inside the ball\n', R(21, 21, 21));
%! fprintf ('R(1, 1, 1) = %g, outside it\n', R(1, 1, 1));
%! fprintf ('along the middle row, across the surface:\n');
%! disp (R(21, 1:21, 21));
