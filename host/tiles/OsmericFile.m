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
%     'Verbose'      true (default): progress lines, at most about one a
%                    second, and the last.
%
%   Tiles and memory
%     The last axis is cut first: slabs of pages (of channels first, when
%     there are several), as thick as 'MemoryLimit' and 'MaxElements'
%     allow, each one read; rows and columns are cut only when a thin slab
%     does not fit. A MetaImage volume's slabs are cut along the columns
%     too, into blocks of whole rows as many pages thick as fit, when their
%     halos then make the tiles read fewer elements in all (each page of a
%     block is one run of the file; slices are read whole, so a stack of
%     slices keeps the slabs). Spatial axes carry a halo of the footprint's
%     reach, (D - 1) div 2, towards the neighbouring tiles. Per element of
%     a tile, its working set is the tile's input (the bytes of the input's
%     type), about 12 bytes for the plug-in's call (its single-precision
%     images, then its double result) and the copy of the core for writing
%     (8 bytes, and 4 more for single output); the limit bounds that sum
%     (the first call of a process may briefly take 8 bytes per element
%     more, and only where memory holds that twice: see help Osmeric). When even
%     the smallest tile that carries the halo exceeds a limit, an error
%     gives the smallest value that would work, and a value that gives
%     efficient tiles. Tiles so small that they read more than twice the
%     elements they write (their halos are then most of the work) give one
%     warning, Osmeric:smallTiles, with that cost beside the default's and
%     a value that gives efficient tiles.
%     With osmericBlocks (see Both hosts) the next tile is read, and the
%     last one written and read back, while a tile is computed; the tiles
%     are the same as without it. The overlap holds, beside a tile's input
%     and call, the next tile's input and the last tile's core in the
%     output's class, and makes no other copy of the core. For single
%     output that is at most 8 + 4 bytes per element, within the 12 the
%     limit counts for the copies of the core, so the limit holds; for
%     double output the overlap is taken only where the tiles leave room
%     for it, and otherwise each tile is read, computed and written one
%     step after another.
%
%   What a run can rely on
%     An output with a header holds exactly the bits of one call on the
%     input it was planned for. Where a run cannot be sure of that, it
%     stops with an error that names the files and says what to do: run
%     the same call again to go on, or remove the .mhd, the .raw and the
%     .tiles folder (each named) to start again.
%     - The input: the plan records the input's identity: for each of its
%       files (a MetaImage's header and data file, or each slice in the
%       order read), its full name, inode, size, modification time in
%       nanoseconds and a fingerprint (SHA-256 of 9 spread blocks of
%       4 KiB), and a MetaImage's byte order and data offset. A resume or
%       share that finds any of them changed stops, saying what changed;
%       so does the run that completes the output when the input changed
%       while the tiles were computed. The fingerprint cannot see bytes
%       changed between its samples in a file whose size, inode and time
%       were kept (for example reset with touch).
%     - The output: out.raw is made once, with a hard link to it in the
%       .tiles folder; the done markers count only for that file. A data
%       file that is gone or replaced stops every run with the names to
%       remove. A header, a data file or a .tiles folder that no plan
%       owns is refused before any tile is computed, and never
%       overwritten; so is any output that is the input under another
%       name or link (files are compared by device and inode too), and a
%       folder at outPath.
%     - On disk: a tile's bytes are written and read back, then synced
%       (fdatasync) before its done marker is made, and the marker's
%       folder after (one sync serves the tiles written in about a
%       second); no tile is being written while markers are made, also
%       when the writes overlap the calls; the plan and the
%       header are written under a name of their own, synced, renamed
%       into place, and their folder synced. So after a crash of the
%       machine, a marker never stands for data that were lost.
%
%   Resume
%     The data file is created once at its full size and never truncated:
%     its blocks are reserved (fallocate, which may go on beside the first
%     tiles and ends before any marker is made) or, where the file system
%     cannot reserve them, written with zeros.
%     Beside the output, outPath.tiles records the tile plan and a done
%     marker for each tile written, read back and synced. A run that stops
%     (Ctrl-C, a cancelled job, a full disk, a crash) leaves the tile in
%     progress unmarked; the same call again skips the marked tiles and
%     gives the bits of an uninterrupted run. The header appears last,
%     once every tile is done, so an output that has a header is complete.
%     With 'Resume', false an existing output is an error, and nothing is
%     ever wiped. An output whose plan cut a MetaImage volume into slabs of
%     pages where blocks would now be cut (as every input was cut before
%     blocks) goes on with the slabs it records. An output started by an
%     earlier version of OsmericFile, whose plan does not identify its
%     input, cannot be resumed: remove it and start again.
%
%   Shares
%     'Tiles', [k n] deals the plan's tiles, numbered rows fastest, into n
%     runs of consecutive tiles, as even as can be: task k computes the
%     k-th run, tiles floor((k-1)*T/n)+1 to floor(k*T/n) of T. The n tasks
%     may start at the same moment, on one machine or several that share
%     the output's folder: the first records the plan and creates the data
%     file under a lock; every other task checks its own plan against the
%     recorded one and stops with an error if they differ (the plan holds
%     the input's identity, D, the variant, the limits, the output type
%     and the tiles). The task that finishes the last tile writes the
%     header, under a second lock. Keep 'Resume' on with shares: each task
%     then also retakes the unmarked tiles of its run after a stop.
%
%   Locks
%     A lock records its owner (host, boot id, PID namespace, PID and the
%     process's start time) and is released when the run that took it
%     ends, also when it fails or is stopped by Ctrl-C or SIGTERM. A task
%     that waits for a lock says so, with the owner, at the start and then
%     at most once a minute. A lock whose owner is gone on the same machine
%     (killed, say) is broken at once, and its partial files removed; a
%     lock held from another host is broken after 10 minutes in which it
%     showed no progress (its owner shows progress every few seconds while
%     it works). Either is said in a line.
%
%   Errors name the file and what is wrong: a missing or malformed input,
%   a data file shorter than its header says, an output path that is the
%   input, an output type or limit that is not allowed, a write that did
%   not reach the disk, an input or output changed since the plan. A D
%   that the plug-in refuses raises its own error.
%
%   Both hosts
%     The files keep to the language that MATLAB and GNU Octave share; only
%     GNU Octave runs them here (MATLAB itself is not tested). In GNU
%     Octave, osmericBlocks, built with the plug-ins and lying beside this
%     file, reads a MetaImage's blocks and writes and reads back the
%     output's on all the CPUs the process may run on (fewer with
%     OSMERIC_NUM_THREADS; with 1, each read or write runs when it is
%     started, with no overlap), on threads of its own beside the calls.
%     Where it is not found (MATLAB, or a folder without it), the same
%     reads, writes and checks are done in the host's language, one step
%     after another, with the same bits and errors. Each tile is
%     read, computed and written on its own (osmericFileTile), sharing only
%     what it reads with the others, so MATLAB's parfor could run the tiles,
%     each then marked after a sync of its own (osmericMarkDone).
%     Neither host can sync a file: coreutils' sync does it (Linux; on
%     macOS the system-wide sync), and the nanosecond times come from
%     coreutils' stat (whole seconds where it is missing). On Windows the
%     writes are left to the system, and files have no inodes to compare:
%     the output's data file is then only checked to be there.
%
%   Example
%     OsmericFile('volume.mhd', 9, 'term.mhd', 'MemoryLimit', 2^28);
%
%   See also Osmeric, OsmericTiled.

  if nargin < 3
    error('Osmeric:badArgument', 'OsmericFile: call it as OsmericFile(inPath, D, outPath, Name, Value, ...)');
  end
  defaults = struct('MaxElements', osmericCallLimit(), 'MemoryLimit', 2^31, ...
                    'Tiles', [1 1], 'Resume', true, 'Verbose', true, 'OutputType', 'single');
  opts = osmericOptions('OsmericFile', varargin, defaults);
  if ischar(outPath)
    [outFolder, ~, outExtension] = fileparts(outPath);
  end
  if ~ischar(outPath) || ~strcmpi(outExtension, '.mhd')
    error('Osmeric:badOutput', 'OsmericFile: the output must be a MetaImage header path (.mhd)');
  end
  if ~isempty(outFolder) && exist(outFolder, 'dir') ~= 7
    error('Osmeric:badOutput', '%s: the output''s folder does not exist', outPath);
  end
  state = osmericOutputState(outPath);
  for path = {outPath, state.dataFile}
    if exist(path{1}, 'dir') == 7
      error('Osmeric:badOutput', '%s: is a folder; the output needs that name for a file', path{1});
    end
  end
  src = osmericOpenInput(inPath);
  refuseSameFile(src, state);

  [accepted, planar] = osmericProbe(D);
  if ~accepted
    Osmeric(zeros(1, 1, 2, 2), D);  % the plug-in's own error
  end
  [r, g] = osmericReach(D);
  coreBytes = 8 + 4 * strcmp(opts.OutputType, 'single');
  % A MetaImage's block of whole rows is a run of the file for each page;
  % slices are read whole, so they are cut into slabs of pages only.
  planOf = @(shape) osmericPlan('OsmericFile', src.size, r, planar, opts.MaxElements, ...
                                opts.MemoryLimit, osmericTileBytes(src.class, false, coreBytes), shape);
  slabs = planOf('slabs');
  if strcmp(src.kind, 'metaimage')
    plan = planOf('blocks');
  else
    plan = slabs;
  end
  osmericSmallTiles('OsmericFile', plan, defaults);
  identity = inputIdentity(src);
  text = planText(plan, src, identity, r, g, planar, opts);
  refuseUnplanned(state, opts.Resume);

  [outSize, outDims, spacing, offset, geometry] = outputShape(plan, src);
  create = @(varargin) osmericCreateOutput(outPath, outSize, opts.OutputType, spacing, offset, ...
                                           outDims, varargin{:});
  % An output started when every input was cut into slabs goes on with the
  % slabs its plan records.
  slabsText = planText(slabs, src, identity, r, g, planar, opts);
  [reserving, recorded] = agreePlan(state, text, slabsText, create);
  if recorded == 2
    plan = slabs;
    text = slabsText;
  end
  osmericOutputIsPlanned(state);
  out = create();
  out.geometry = geometry;
  out.reserving = reserving;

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

  book = struct('reserving', out.reserving, 'prefix', prefix, 'verbose', opts.Verbose, ...
                'started', tic, 'said', -Inf, 'marked', tic, 'written', [], 'todo', todo, 'before', before, ...
                'count', numel(tiles), 'reached', reached);
  % Jobs still running when the loop stops (an error, Ctrl-C) are joined
  % before the run ends; they never mark a tile.
  drain = onCleanup(@drainBlocks);
  try
    if overlapFits(plan, src, out, todo, opts.MemoryLimit)
      book = overlapped(src, D, out, plan, state, book);
    else
      for j = 1:numel(todo)
        % A tile is read, computed and written by itself (osmericFileTile),
        % sharing only what it reads with the others.
        osmericFileTile(src, D, out, plan, todo(j), state);
        book = settle(book, state, out, j);
      end
    end
    book = reserved(book);
    inputUnchanged(src, text, state);
    finish(state, out, plan.total, opts.Verbose, prefix);
  catch failure
    drainBlocks();
    goOnOrStartAgain(failure, state);
  end
end

function book = overlapped(src, D, out, plan, state, book)
% While tile j is computed, tile j + 1 is read and tile j - 1 written and
% read back (osmericBlocks' threads). Tile j - 1 counts as written only
% once its write has ended and was read back, and no write is running
% while tiles are marked.
  todo = book.todo;
  if isempty(todo)
    return;
  end
  tile = osmericTile(plan, todo(1));
  next = osmericReadStart(src, tile.in1, tile.in2);
  for j = 1:numel(todo)
    V = osmericJobWait(next);
    if j < numel(todo)
      ahead = osmericTile(plan, todo(j + 1));
      next = osmericReadStart(src, ahead.in1, ahead.in2);
    end
    R = Osmeric(V, D);
    clear V;
    if j > 1
      osmericJobWait(writing);
      book = settle(book, state, out, j - 1);
    end
    osmericOutputIsPlanned(state);
    writing = osmericWriteStart(out, tile.out1, tile.out2, R, tile.core);
    clear R;
    if j < numel(todo)
      tile = ahead;
    end
  end
  osmericJobWait(writing);
  book = settle(book, state, out, numel(todo));
end

function fits = overlapFits(plan, src, out, todo, limit)
% The overlap holds, beside a tile's input and call, the next tile's input
% and the last tile's core in the output's class: within 'MemoryLimit'
% for single output (the plan counts 12 bytes per element for the copies
% of the core that the overlap does not make), and for double output when
% the tiles leave room. Otherwise a tile is read, computed and written one
% step after another.
  fits = osmericHasBlocks() && ~isempty(todo);
  if ~fits
    return;
  end
  inBytes = osmericTileBytes(src.class, false, 0) - 12;
  most = 0;
  for t = todo
    tile = osmericTile(plan, t);
    most = max(most, prod(tile.in2 - tile.in1 + 1) * (2 * inBytes + 12) + ...
                     prod(tile.out2 - tile.out1 + 1) * out.bytes);
  end
  fits = most <= limit;
end

function book = settle(book, state, out, j)
% Tile j of the run is written and read back; the tiles written are marked
% done about once a second, after one sync for all of them, and at the end;
% the first marks wait for the data file's blocks to be reserved.
  book.written(end + 1) = book.todo(j);
  if j == numel(book.todo) || toc(book.marked) >= 1
    book = reserved(book);
    osmericMarkDone(state, out, book.written);
    book.written = [];
    book.marked = tic;
  end
  if book.verbose
    book.said = osmericProgress(book.prefix, book.before + j, book.count, book.reached(j), ...
                                book.reached(end) - book.reached(j), toc(book.started), book.said);
  end
end

function book = reserved(book)
% A data file without room for its tiles stops the run before any mark.
  if ~isempty(book.reserving)
    osmericJobWait(book.reserving);
    book.reserving = [];
  end
end

function drainBlocks()
  if osmericHasBlocks()
    osmericBlocks('drain');
  end
end

function refuseSameFile(src, state)
% Names are compared resolved, and files by device and inode, so that no
% spelling or link of an input becomes the output.
  inputs = inputFiles(src);
  names = cellfun(@osmericFullPath, inputs, 'UniformOutput', false);
  for output = {state.outPath, state.dataFile}
    same = any(strcmp(osmericFullPath(output{1}), names));
    id = osmericFileId(output{1});
    for k = 1:numel(inputs)
      same = same || (~isempty(id) && isequal(id, osmericFileId(inputs{k})));
    end
    if same
      error('Osmeric:samePath', '%s: the output would overwrite the input %s', output{1}, src.path);
    end
  end
end

function files = inputFiles(src)
  if isfield(src, 'files')
    files = src.files(:)';
  else
    files = {src.path, src.dataFile};
    if strcmp(osmericFullPath(src.path), osmericFullPath(src.dataFile))
      files = files(1);  % .mha: the data follow the header
    end
  end
end

function refuseUnplanned(state, resume)
% An output is touched only when a plan of this protocol owns it: what is
% there otherwise is someone's data, refused before any tile is computed.
  present = [exist(state.outPath, 'file') == 2, ~isempty(dir(state.dataFile)), ...
             exist(state.folder, 'dir') == 7];
  if ~resume && any(present)
    error('Osmeric:outputExists', ['%s: an output exists, in part or whole; with ''Resume'', ' ...
          'false that is an error and nothing is wiped. Resume it, or: %s'], state.outPath, ...
          osmericStartAgain(state));
  end
  if ~present(3)
    names = {state.outPath, state.dataFile};
    if present(1) || present(2)
      error('Osmeric:outputExists', ['%s: exists with no tile plan beside it (no %s), so no ' ...
            'run of OsmericFile owns it; it is not overwritten: remove it, or choose another ' ...
            'output'], strjoin(names(present(1:2)), ' and '), state.folder);
    end
  elseif exist(state.planFile, 'file') ~= 2 && exist(state.planLock, 'dir') ~= 7
    error('Osmeric:outputExists', ['%s: holds no tile plan, and no task is making one: a start ' ...
          'that did not finish. %s'], state.folder, osmericStartAgain(state));
  end
end

function [reserving, recorded] = agreePlan(state, text, slabsText, create)
% The first task makes the data file and records the plan, under the plan
% lock; every task then checks its own plan against the recorded one, or
% against slabsText, the same tiles cut into slabs: recorded is 1 or 2,
% which of the two the output follows. The reservation of the data file's
% blocks may go on beside the first tiles.
  reserving = [];
  lock = osmericLock('wait', state.planLock, @() exist(state.planFile, 'file') == 2, 600);
  if ~isempty(lock)
    abandon = onCleanup(@() endStart(state, lock));
    if exist(state.planFile, 'file') ~= 2
      removeUnplanned(state);
      if exist(state.doneFolder, 'dir') ~= 7 && ~mkdir(state.doneFolder)
        error('Osmeric:writeFailed', '%s: cannot be created', state.doneFolder);
      end
      made = create(struct('partialFolder', lock.path, 'link', state.dataLink, ...
                           'beat', @() osmericLock('beat', lock), 'background', true));
      reserving = made.reserving;
      osmericWriteAtomic(state.planFile, text, 'the tile plan', lock.path);
    end
    clear abandon;
  end
  recorded = fileread(state.planFile);
  if strcmp(recorded, text) || strcmp(recorded, slabsText)
    recorded = 1 + ~strcmp(recorded, text);
    return;
  end
  if ~strncmp(recorded, text, numel(planVersion()))
    error('Osmeric:planMismatch', ['%s: the output was started by an earlier version of ' ...
          'OsmericFile, whose plan does not say which input it read; it cannot be resumed. %s'], ...
          state.planFile, osmericStartAgain(state));
  end
  error('Osmeric:planMismatch', ['%s: this run''s tile plan differs from the one the output ' ...
        'was started with:\n%s\nTo go on with the output, run with the input and arguments ' ...
        'it was started with. %s'], state.planFile, differences(recorded, text), ...
        osmericStartAgain(state));
end

function removeUnplanned(state)
% Under the plan lock with no plan: a data file linked by a task that
% stopped before its plan was recorded is removed; one that is not the
% protocol's own is refused.
  present = osmericFileId(state.dataFile);
  if ~isempty(present) && ~isequal(present, osmericFileId(state.dataLink))
    error('Osmeric:outputExists', ['%s: exists with no tile plan that owns it; it is not ' ...
          'overwritten: remove it, or choose another output'], state.dataFile);
  end
  removeLinkedData(state);
end

function endStart(state, lock)
% The plan lock goes; a start that recorded no plan leaves nothing behind.
  if exist(state.planFile, 'file') == 2
    osmericLock('release', lock);
    return;
  end
  removeLinkedData(state);
  [parent, name, extension] = fileparts(state.folder);
  away = fullfile(parent, ['.' name extension '.failed.' lock.token]);
  if osmericRename(state.folder, away)
    confirm_recursive_rmdir(false, 'local');
    [~] = rmdir(away, 's');
  end
end

function removeLinkedData(state)
% The data file the protocol made, named by its link, and the link.
  linked = osmericFileId(state.dataLink);
  if isempty(linked)
    return;
  end
  if isequal(osmericFileId(state.dataFile), linked)
    delete(state.dataFile);
  end
  delete(state.dataLink);
end

function text = differences(recorded, mine)
  recorded = strsplit(strtrim(recorded), char(10));
  mine = strsplit(strtrim(mine), char(10));
  gone = recorded(~ismember(recorded, mine));
  new = mine(~ismember(mine, recorded));
  text = [sprintf('  recorded: %s\n', gone{:}), sprintf('  this run: %s\n', new{:})];
  text = text(1:end - 1);
end

function inputUnchanged(src, text, state)
% The input read is still the one planned: a change while the tiles ran
% makes some of them from another input.
  lines = inputIdentity(src);
  recorded = strsplit(text, char(10));
  changed = lines(~ismember(lines, recorded));
  if ~isempty(changed)
    error('Osmeric:inputChanged', ['%s: the input changed while the tiles were computed, so ' ...
          'the output is not one call''s result; now:\n%s\n%s'], src.path, ...
          sprintf('  %s\n', changed{:}), osmericStartAgain(state));
  end
end

function goOnOrStartAgain(failure, state)
% Every stop that leaves an output behind says what to do next.
  advice = '';
  if ~any(strcmp(failure.identifier, {'Osmeric:dataFileChanged', 'Osmeric:inputChanged'}))
    advice = sprintf(['\nThe tiles marked done in %s are kept: to go on, run the same call ' ...
                      'again (once the cause is mended). %s'], state.folder, osmericStartAgain(state));
  end
  error(struct('identifier', failure.identifier, 'message', [failure.message advice], ...
               'stack', failure.stack));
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

function text = planVersion()
  text = 'Osmeric tile plan, version 2';
end

function text = planText(plan, src, identity, r, g, planar, opts)
% Everything the tiles depend on, the input's identity among it, and the tiles.
  variants = {'volumetric', 'planar'};
  text = sprintf(['%s\n%s' 'elements %s %dx%dx%dx%d\ndiameter %d, reach %d\n' ...
                  'variant %s\nMaxElements %.0f\nMemoryLimit %.0f\nOutputType %s\n' ...
                  'tiles %dx%dx%dx%d, cores of %dx%dx%dx%d\n'], ...
                 planVersion(), sprintf('%s\n', identity{:}), src.class, src.size, g, r, ...
                 variants{planar + 1}, opts.MaxElements, opts.MemoryLimit, opts.OutputType, ...
                 plan.counts, plan.core);
end

function lines = inputIdentity(src)
% The input's kind and name, each of its files in the order read, and
% where a MetaImage's data lie.
  lines = [{sprintf('input %s %s', src.kind, osmericFullPath(src.path))}; ...
           osmericFileFacts(inputFiles(src))];
  if strcmp(src.kind, 'metaimage')
    orders = {'little-endian', 'big-endian'};
    lines{end + 1} = sprintf('data %s, %s from byte %.0f', osmericFullPath(src.dataFile), ...
                             orders{src.msb + 1}, src.dataOffset);
  end
  lines = lines(:)';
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
  lock = osmericLock('wait', state.headerLock, @() exist(out.path, 'file') == 2, 600);
  if ~isempty(lock)
    release = onCleanup(@() osmericLock('release', lock));
    if exist(out.path, 'file') ~= 2
      osmericOutputIsPlanned(state);
      osmericWriteHeader(out, lock.path);
    end
    clear release;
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
