function OsmericFile(inPath, D, outPath, varargin)
%OSMERICFILE  Osmeric(I, D) from a file to a file, in bounded memory, resumable.
%   OsmericFile(inPath, D, outPath) reads the image in inPath tile by tile,
%   computes Osmeric on each tile with its halo, and writes each tile's core
%   into the MetaImage outPath (.mhd, with its data file .raw beside it,
%   named after it). The output holds exactly the bits that R = Osmeric(I,
%   D) would give on the whole image I (see OsmericTiled for how tiles keep
%   the bits), in single precision, which holds every sum exactly.
%
%   Input: an uncompressed MetaImage, .mhd with its data file or .mha with
%   LOCAL data, of 2 to 4 dimensions (the 4th is channels; the first DimSize
%   entry is the array's first dimension, the fastest in the file), of any
%   integer type, MET_FLOAT or MET_DOUBLE, either byte order; or a stack of
%   2-D slices: one .tif/.tiff file of pages (TIFF or BigTIFF), or a folder
%   of TIFF or PNG files of one page each.
%     Slices are read exactly, each value as its file stores it: TIFF of
%     unsigned or signed 8-, 16-, 32- or 64-bit integers, 32- or 64-bit
%     floats or 1 bit (read as uint8 0 and 1), one sample per pixel, in
%     strips or tiles, either byte order, uncompressed or LZW, Deflate or
%     PackBits (read by osmericTiff, which lies beside this file and uses
%     libtiff); grey PNG of 1, 2, 4, 8 or 16 bits (an 8-bit slice of only 0
%     and 255 gives 0 and 255). Refused, with the file and the reason:
%     several samples per pixel (colour), palettes, JPEG, pages that are
%     channels, time points or other series (ImageJ hyperstacks, OME-TIFF),
%     SubIFDs, a page or slice of another size, and slices that differ in
%     bit depth or sample format (ImageMagick writes a blank slice at 1 bit
%     even with -depth 8: add -define png:color-type=0 -define
%     png:bit-depth=8).
%     The slices of a folder come in natural name order: runs of digits
%     compare by value (leading zeros ignored), other runs byte by byte,
%     case-sensitive, the extension ignored, so s_2.png comes before
%     s_10.png and s_0010.tif; names equal under this rule (s02 and s2,
%     s2.png and s2.tif) are refused, names that start with a dot skipped.
%     The input's first axis is a slice's columns, its second the rows:
%     output(x, y, z) is slice z's column x, row y, as a viewer shows it.
%     In memory, with S{z} = imread of slice z (where imread reads it
%     exactly), the same input is I = permute(cat(3, S{:}), [2 1 3]).
%   Output: little-endian, MET_FLOAT, with the input's ElementSpacing,
%   Offset, TransformMatrix, CenterOfRotation and AnatomicalOrientation
%   (other keys are ignored); its shape is what Osmeric returns for the
%   plug-in's variant (a planar 4-D input m x n x p x q gives m x n x q, and
%   the geometry keys follow those axes).
%
%   OsmericFile(inPath, D, outPath, Name, Value, ...) sets:
%     'MemoryLimit'  the most bytes one tile's working set may take.
%                    Default: 2 GiB, fixed, never taken from the machine,
%                    so that every task of a job plans the same tiles.
%     'MaxElements'  the most elements one tile's call may hold, halo
%                    included. Default: the plug-in's own limit, 2^32 - 1
%                    (2^30 - 1 on Windows).
%     'OutputType'   'single' (default, MET_FLOAT) or 'double' (MET_DOUBLE).
%     'Tiles'        [k n]: compute task k's share of n (default [1 1]).
%     'Resume'       true (default): skip the tiles already done. false:
%                    an output that exists in part or whole is an error.
%     'Verbose'      true (default): a progress line per tile.
%
%   Tiles and memory
%     The last axis is cut first: slabs of pages (of channels first, when
%     there are several), as thick as 'MemoryLimit' and 'MaxElements'
%     allow, each one read; rows and columns are cut only when a thin slab
%     does not fit. Spatial axes carry a halo of the footprint's reach,
%     (D - 1) div 2, towards the neighbouring tiles. Per element of a tile,
%     its working set is the tile's input (the bytes of the input's type),
%     about 12 bytes for the plug-in's call (its single-precision images,
%     then its double result) and the copy of the core for writing (8 bytes,
%     and 4 more for single output); the limit bounds that sum. When even
%     the smallest tile that carries the halo exceeds a limit, an error
%     gives the smallest value that would work.
%
%   Resume
%     The data file is created once at its full size and never truncated.
%     Beside the output, outPath.tiles records the tile plan and a done
%     marker for each tile written and read back. A run that stops (Ctrl-C,
%     a cancelled job, a full disk) leaves the tile in progress unmarked;
%     the same call again skips the marked tiles and gives the bits of an
%     uninterrupted run. The header appears last, once every tile is done,
%     so an output that has a header is complete. With 'Resume', false an
%     existing output is an error, and nothing is ever wiped.
%
%   Shares
%     'Tiles', [k n] deals the plan's tiles, numbered rows fastest, into n
%     runs of consecutive tiles, as even as can be: task k computes the
%     k-th run, tiles floor((k-1)*T/n)+1 to floor(k*T/n) of T. The n tasks
%     may start at the same moment, on one machine or several that share
%     the output's folder: the first records the plan (under a lock made
%     by an atomic mkdir) and creates the data file; every other task
%     checks its own plan against the recorded one and stops with an error
%     if they differ, since the plan depends only on the input's shape and
%     type, D, the variant, the limits and the output type. The task that
%     finishes the last tile writes the header, under a second lock, by a
%     rename. Keep 'Resume' on with shares: each task then also retakes the
%     unmarked tiles of its run after a stop.
%
%   Errors name the file and what is wrong: a missing or malformed input,
%   a data file shorter than its header says, an output path that is the
%   input, an output type or limit that is not allowed, a write that did
%   not reach the disk. A D that the plug-in refuses raises its own error.
%
%   Both hosts
%     The files keep to the language that MATLAB and GNU Octave share; only
%     GNU Octave runs them here (MATLAB itself is not tested). Each pass of
%     the loop over tiles reads, computes and writes its own tile, sharing
%     only what it reads with the others, so MATLAB's parfor can run it.
%
%   Example
%     OsmericFile('volume.mhd', 9, 'term.mhd', 'MemoryLimit', 2^28);
%
%   See also Osmeric, OsmericTiled.

  if nargin < 3
    error('Osmeric:badArgument', 'OsmericFile: call it as OsmericFile(inPath, D, outPath, Name, Value, ...)');
  end
  opts = osmericOptions('OsmericFile', varargin, ...
                        struct('MaxElements', osmericCallLimit(), 'MemoryLimit', 2^31, ...
                               'Tiles', [1 1], 'Resume', true, 'Verbose', true, ...
                               'OutputType', 'single'));
  if ischar(outPath)
    [outFolder, outName, outExtension] = fileparts(outPath);
  end
  if ~ischar(outPath) || ~strcmpi(outExtension, '.mhd')
    error('Osmeric:badOutput', 'OsmericFile: the output must be a MetaImage header path (.mhd)');
  end
  if ~isempty(outFolder) && exist(outFolder, 'dir') ~= 7
    error('Osmeric:badOutput', '%s: the output''s folder does not exist', outPath);
  end
  src = osmericOpenInput(inPath);
  dataFile = fullfile(outFolder, [outName '.raw']);
  refuseSamePath(src, outPath, dataFile);

  [accepted, planar] = osmericProbe(D);
  if ~accepted
    Osmeric(zeros(1, 1, 2, 2), D);  % the plug-in's own error
  end
  [r, g] = osmericReach(D);
  coreBytes = 8 + 4 * strcmp(opts.OutputType, 'single');
  plan = osmericPlan('OsmericFile', src.size, r, planar, opts.MaxElements, opts.MemoryLimit, ...
                     osmericTileBytes(src.class, false, coreBytes));
  state = osmericOutputState(outPath);
  startState(state, outPath, dataFile, opts.Resume);

  [outSize, outDims, spacing, offset, geometry] = outputShape(plan, src);
  create = @() osmericCreateOutput(outPath, outSize, opts.OutputType, spacing, offset, outDims);
  osmericAgreePlan(state, planText(plan, src, r, g, planar, opts), create);
  out = create();
  out.geometry = geometry;

  tiles = osmericShare(plan.total, opts.Tiles);
  done = osmericDoneTiles(state, plan.total);
  todo = tiles(~done(tiles));
  voxels = zeros(1, numel(todo));
  for j = 1:numel(todo)
    tile = osmericTile(plan, todo(j));
    voxels(j) = prod(tile.out2 - tile.out1 + 1);
  end
  reached = cumsum(voxels);
  before = numel(tiles) - numel(todo);
  prefix = 'OsmericFile';
  if opts.Tiles(2) > 1
    prefix = sprintf('OsmericFile, task %d of %d', opts.Tiles);
  end
  if opts.Verbose
    osmericSay('%s: %s -> %s, %d tiles, cores of %dx%dx%dx%d, halo %d; %d in this task, %d done before\n', ...
               prefix, inPath, outPath, plan.total, plan.core, r, numel(tiles), before);
  end

  started = tic;
  for j = 1:numel(todo)
    % Each pass reads, computes and writes its own tile and marks it done;
    % it shares only what it reads with the others, so that MATLAB's
    % parfor can run the loop.
    osmericFileTile(src, D, out, plan, todo(j), state);
    if opts.Verbose
      osmericProgress(prefix, before + j, numel(tiles), reached(j), reached(end) - reached(j), ...
                      toc(started));
    end
  end
  finish(state, out, plan.total, opts.Verbose, prefix);
end

function refuseSamePath(src, outPath, dataFile)
  inputs = {osmericFullPath(src.path)};
  if isfield(src, 'dataFile')
    inputs{end + 1} = osmericFullPath(src.dataFile);
  end
  if any(strcmp(osmericFullPath(outPath), inputs)) || any(strcmp(osmericFullPath(dataFile), inputs))
    error('Osmeric:samePath', '%s: the output would overwrite the input %s', outPath, src.path);
  end
end

function startState(state, outPath, dataFile, resume)
% Refuses what must not be touched; makes the protocol's folders.
  if exist(outPath, 'file') == 2 && exist(state.folder, 'dir') ~= 7
    error('Osmeric:outputExists', ['%s: exists, with no record of tiles beside it (%s); ' ...
          'remove it first'], outPath, state.folder);
  end
  if ~resume && (exist(state.folder, 'dir') == 7 || exist(outPath, 'file') == 2 || ...
                 exist(dataFile, 'file') == 2)
    error('Osmeric:outputExists', ['%s: an output exists, in part or whole; with ''Resume'', ' ...
          'false that is an error and nothing is wiped: remove it, or resume'], outPath);
  end
  osmericTryLock(state.folder);
  osmericTryLock(state.doneFolder);
  if exist(state.doneFolder, 'dir') ~= 7
    error('Osmeric:writeFailed', '%s: cannot be created', state.doneFolder);
  end
end

function [outSize, outDims, spacing, offset, geometry] = outputShape(plan, src)
% What Osmeric returns for the variant; spacing, offset and the other
% geometry keys follow the axes.
  if plan.firstPages
    axes = [1 2 4];
  elseif plan.planar
    axes = 1:min(src.ndims, 3);
  else
    axes = 1:src.ndims;
  end
  outSize = plan.size;
  outDims = numel(axes);
  spacing = alongAxes(src.spacing, axes);
  offset = alongAxes(src.offset, axes);
  geometry = src.geometry;
  geometry.center = alongAxes(geometry.center, axes);
  if ~isempty(geometry.transform)
    transform = reshape(geometry.transform, src.ndims, src.ndims);
    geometry.transform = reshape(transform(axes, axes), 1, []);
  end
  if numel(geometry.orientation) == src.ndims
    geometry.orientation = geometry.orientation(axes);
  end
end

function v = alongAxes(v, axes)
  if ~isempty(v)
    v = v(axes(axes <= numel(v)));
  end
end

function text = planText(plan, src, r, g, planar, opts)
% Everything the tiles depend on, and the tiles.
  variants = {'volumetric', 'planar'};
  text = sprintf(['Osmeric tile plan\ninput %s %dx%dx%dx%d\ndiameter %d, reach %d\n' ...
                  'variant %s\nMaxElements %.0f\nMemoryLimit %.0f\nOutputType %s\n' ...
                  'tiles %dx%dx%dx%d, cores of %dx%dx%dx%d\n'], ...
                 src.class, src.size, g, r, variants{planar + 1}, opts.MaxElements, ...
                 opts.MemoryLimit, opts.OutputType, plan.counts, plan.core);
  text = [text sprintf('input kind %s\n', src.kind)];
end

function finish(state, out, total, verbose, prefix)
% The header, once every tile is done, by the one task that takes its lock.
  left = total - sum(osmericDoneTiles(state, total));
  if left > 0
    if verbose
      osmericSay('%s: %d of %d tiles left to other tasks; the last of them writes the header\n', ...
                 prefix, left, total);
    end
    return;
  end
  waiting = tic;
  while exist(out.path, 'file') ~= 2
    if osmericTryLock(state.headerLock)
      try
        osmericWriteHeader(out);
      catch failure
        rmdir(state.headerLock);
        rethrow(failure);
      end
    elseif toc(waiting) > 60
      error('Osmeric:lockHeld', ['%s: held for a minute with no header written; ' ...
            'remove it if no task is running'], state.headerLock);
    else
      pause(0.1);
    end
  end
  if verbose
    osmericSay('%s: all %d tiles done, %s complete\n', prefix, total, out.path);
  end
end

% Tests, run against the plug-in found on the path ('test OsmericFile'); the
% table of classes and shapes, resume and shares are in tests/octave.
%!test
%! folder = tempname();
%! mkdir(folder);
%! I = uint16(randi(60000, 25, 24, 23));
%! fid = fopen(fullfile(folder, 'in.raw'), 'w');
%! fwrite(fid, I, 'uint16');
%! fclose(fid);
%! fid = fopen(fullfile(folder, 'in.mhd'), 'w');
%! fprintf(fid, 'NDims = 3\nDimSize = 25 24 23\nElementType = MET_USHORT\nElementDataFile = in.raw\n');
%! fclose(fid);
%! OsmericFile(fullfile(folder, 'in.mhd'), 7, fullfile(folder, 'out.mhd'), ...
%!             'MemoryLimit', 2^16, 'OutputType', 'double', 'Verbose', false);
%! fid = fopen(fullfile(folder, 'out.raw'), 'r', 'ieee-le');
%! R = reshape(fread(fid, Inf, 'double'), size(I));
%! fclose(fid);
%! assert(isequal(R, Osmeric(I, 7)));
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(folder, 's');
%!error <no such file> OsmericFile(tempname(), 3, [tempname() '.mhd'])

%!demo
%! % A volume written to a file, computed in tiles of at most 1 MiB each.
%! folder = tempname();
%! mkdir(folder);
%! [x, y, z] = ndgrid(-40:40);
%! I = uint8(x.^2 + y.^2 + z.^2 < 30^2);
%! fid = fopen(fullfile(folder, 'ball.raw'), 'w');
%! fwrite(fid, I, 'uint8');
%! fclose(fid);
%! fid = fopen(fullfile(folder, 'ball.mhd'), 'w');
%! fprintf(fid, 'NDims = 3\nDimSize = 81 81 81\nElementType = MET_UCHAR\nElementDataFile = ball.raw\n');
%! fclose(fid);
%! OsmericFile(fullfile(folder, 'ball.mhd'), 9, fullfile(folder, 'term.mhd'), 'MemoryLimit', 2^20);
%! fprintf('%s\n', fileread(fullfile(folder, 'term.mhd')));
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(folder, 's');
