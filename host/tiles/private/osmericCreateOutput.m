function out = osmericCreateOutput(outPath, size4, outType, spacing, offset, ndims, making)
%OSMERICCREATEOUTPUT  The raw data file of a MetaImage output, at full size.
%   out = osmericCreateOutput(outPath, size4, outType, spacing, offset, ndims)
%   makes sure the data file beside the header outPath (out.mhd: out.raw)
%   exists at its full size for size4 elements of outType ('single' or
%   'double'), little-endian, and returns what osmericWriteBlock and
%   osmericWriteHeader need. An existing data file of that size is kept as
%   it is, since other processes may be writing into it; one of another
%   size is an error. The file appears under its name only once it is
%   complete and synced. The header is not written.
%
%   osmericCreateOutput(..., making) with a struct making: the partial file
%   is written in making.partialFolder (on the same file system), it is
%   linked as making.link too before it takes its name, and making.beat()
%   is called every few seconds while the zeros are written. With
%   making.background true, a reservation of the file's blocks that goes on
%   (osmericBlocks, where the file system reserves blocks without writing
%   them) is left running as out.reserving, for osmericJobWait; it never
%   changes the data, so tiles may be written meanwhile.

  [folder, name, extension] = fileparts(outPath);
  if ~strcmpi(extension, '.mhd')
    error('Osmeric:badOutput', '%s: the output must be a MetaImage header (.mhd)', outPath);
  end
  switch outType
    case 'single'
      bytes = 4;
    case 'double'
      bytes = 8;
    otherwise
      error('Osmeric:badOutput', '%s: the output type must be ''single'' or ''double''', outPath);
  end
  out = struct('path', outPath, 'dataFile', fullfile(folder, [name '.raw']), ...
               'size', size4, 'class', outType, 'bytes', bytes, ...
               'spacing', spacing, 'offset', offset, 'ndims', ndims);
  total = prod(size4) * bytes;
  if nargin < 7
    making = struct('partialFolder', folder, 'link', '', 'beat', @() [], 'background', false);
  end
  out.reserving = [];
  if ~present(out.dataFile)
    out.reserving = createDataFile(out.dataFile, total, making);
  end
  listing = dir(out.dataFile);
  if numel(listing) ~= 1 || listing.bytes ~= total
    error('Osmeric:badOutput', '%s: the data file exists with %.0f bytes, this output needs %.0f', ...
          out.dataFile, sum([listing.bytes]), total);
  end
end

function reserving = createDataFile(dataFile, total, making)
% Written in full under a name of its own and synced, then linked into
% place, which fails should another process have made it first.
  [~, name] = fileparts(dataFile);
  [~, suffix] = fileparts(tempname());
  partial = fullfile(making.partialFolder, ['.' name '.raw.' suffix]);
  reserving = [];
  if osmericHasBlocks()
    reserving = nativeZeros(dataFile, partial, total, making);
  else
    octaveZeros(dataFile, partial, total, making);
  end
  listing = dir(partial);
  if numel(listing) ~= 1 || listing.bytes ~= total
    delete(partial);
    error('Osmeric:writeFailed', '%s: could not be written at its full size of %.0f bytes (disk full?)', ...
          dataFile, total);
  end
  try
    osmericSync({partial}, true);
  catch failure
    delete(partial);
    rethrow(failure);
  end
  if ~isempty(making.link) && ~osmericLink(partial, making.link)
    delete(partial);
    error('Osmeric:writeFailed', '%s: cannot be linked as %s', dataFile, making.link);
  end
  % Without hard links (some file systems) a file that appeared meanwhile
  % is still kept.
  if ~osmericLink(partial, dataFile) && ~present(dataFile)
    movefile(partial, dataFile);
  end
  if isfile(partial)
    delete(partial);
  end
  folders = {folderOf(dataFile)};
  if ~isempty(making.link)
    folders{end + 1} = folderOf(making.link);
  end
  osmericSync(folders, false);
end

function reserving = nativeZeros(dataFile, partial, total, making)
% The file at its full size at once. Where the file system reserves blocks
% without writing them, the reservation is a job, which never changes the
% data; else zeros are written on all threads, in pieces of 1 GiB with the
% lock's beat between them.
  piece = 2^30;
  beaten = tic;
  try
    reserving = struct('id', osmericBlocks('size', partial, total, dataFile), 'value', []);
    if reserving.id == 0
      reserving = [];
      for done = 0:piece:total - 1
        osmericBlocks('zeros', partial, done, min(piece, total - done));
        if toc(beaten) > 2
          making.beat();
          beaten = tic;
        end
      end
    end
  catch failure
    if ~isempty(dir(partial))
      delete(partial);
    end
    error('Osmeric:writeFailed', '%s: could not be written at its full size of %.0f bytes (disk full?): %s', ...
          dataFile, total, failure.message);
  end
  if ~making.background && ~isempty(reserving)
    osmericJobWait(reserving);
    reserving = [];
  end
end

function octaveZeros(dataFile, partial, total, making)
  fid = fopen(partial, 'w');
  if fid < 0
    error('Osmeric:writeFailed', '%s: cannot be created (as %s)', dataFile, partial);
  end
  % Zeros as 32-bit words (every total is a multiple of 4 bytes), which
  % write faster than bytes.
  chunk = 4194304;
  zero = zeros(min(chunk, total) / 4, 1, 'uint32');
  beaten = tic;
  for done = 0:chunk:total - 1
    fwrite(fid, zero(1:min(chunk, total - done) / 4), 'uint32');
    if toc(beaten) > 2
      making.beat();
      beaten = tic;
    end
  end
  fclose(fid);
end

function folder = folderOf(path)
  folder = fileparts(path);
  if isempty(folder)
    folder = '.';
  end
end

function found = present(path)
% Any file under that name, of whatever kind, and not one on the load path.
  found = ~isempty(dir(path));
end
