function V = osmericReadBlock(src, first, last)
%OSMERICREADBLOCK  The block first..last of an input opened by osmericOpenInput.
%   V = osmericReadBlock(src, first, last) returns the elements first..last
%   (1x4 each, 1-based, inclusive) in src.class with their exact bits. A slab
%   along the last axes is one read; any other box is read run by run, or
%   in spans of several columns when it cuts the rows. Where osmericBlocks
%   is there, it reads a MetaImage's runs on all threads.

  if strcmp(src.kind, 'slices')
    V = readSlices(src, first, last);
    return;
  elseif strcmp(src.kind, 'tiff')
    V = readPages(src, first, last);
    return;
  elseif osmericHasBlocks()
    V = osmericJobWait(osmericReadStart(src, first, last));
    return;
  end
  [starts, runLength] = osmericBlockRuns(src.size, first, last);
  if src.msb
    order = 'ieee-be';
  else
    order = 'ieee-le';
  end
  fid = fopen(src.dataFile, 'r', order);
  if fid < 0
    error('Osmeric:badInput', '%s: cannot be opened for reading', src.dataFile);
  end
  [precision, words] = wordsOf(src);
  % The file's byte order set each word; the two words of a 64-bit value
  % follow the same order and must match this machine's.
  [~, ~, endian] = computer();
  swap = src.bytes == 8 && src.msb ~= (endian == 'B');
  extent = last - first + 1;
  [spans, columns] = spansOf(src, starts, runLength, extent);
  if numel(spans) > 1
    V = zeros(extent, src.class);
  end
  done = 0;
  for k = 1:numel(spans)
    % A span of several columns reads the rows between their runs too.
    count = (columns(k) - 1) * src.size(1) + runLength;
    complete = fseek(fid, src.dataOffset + spans(k) * src.bytes, 'bof') == 0;
    if complete
      data = fread(fid, count * words, precision);
      complete = numel(data) == count * words;
    end
    if ~complete
      fclose(fid);
      error('Osmeric:badInput', '%s: the data ends before the %.0f bytes its header gives', ...
            src.dataFile, prod(src.size) * src.bytes);
    end
    values = elementsOf(data, src.class, swap);
    if columns(k) > 1
      values(columns(k) * src.size(1)) = 0;
      values = reshape(values, src.size(1), columns(k));
      values = values(1:runLength, :);
    end
    if numel(spans) == 1
      V = reshape(values, extent);
    else
      V(done + 1:done + numel(values)) = values;
      done = done + numel(values);
    end
  end
  fclose(fid);
end

function [spans, columns] = spansOf(src, starts, runLength, extent)
% The reads of a block: one per run, or, when the block cuts the rows
% and the rows left out between two runs are few (64 KiB or less, cheaper
% to read than to seek over), one per group of columns of at most 16 MiB.
  skipped = (src.size(1) - runLength) * src.bytes;
  if numel(starts) == 1 || runLength >= src.size(1) || skipped > 65536
    spans = starts;
    columns = ones(size(starts));
    return;
  end
  lines = reshape(starts, extent(2), []);
  per = max(1, floor(16777216 / (src.size(1) * src.bytes)));
  firsts = 1:per:extent(2);
  spans = reshape(lines(firsts, :), [], 1);
  columns = repmat(min(per, extent(2) - firsts + 1)', size(lines, 2), 1);
end

function [precision, words] = wordsOf(src)
% Integers of up to 32 bits read as they are. Floating-point values read
% as unsigned words and are reinterpreted, so that no conversion can quiet
% a NaN; 64-bit values read as word pairs, since a double cannot hold them.
  switch src.class
    case 'single'
      precision = 'uint32=>uint32';
      words = 1;
    case {'double', 'int64', 'uint64'}
      precision = 'uint32=>uint32';
      words = 2;
    otherwise
      precision = [src.class '=>' src.class];
      words = 1;
  end
end

function values = elementsOf(data, cls, swap)
  if swap
    data = reshape(data, 2, []);
    data = data([2 1], :);
  end
  if ~isa(data, cls)
    values = typecast(data(:), cls);
  else
    values = data;
  end
end

function V = readSlices(src, first, last)
% The slab's slices, each reading only the rows the block needs.
  V = zeros(last - first + 1, src.class);
  for page = first(3):last(3)
    V(:, :, page - first(3) + 1) = osmericReadSlice(src, page, [first(2) last(2)], ...
                                                    [first(1) last(1)]);
  end
end

function V = readPages(src, first, last)
% The slab's pages of a TIFF stack, in one reading of the file.
  file = src.files{1};
  V = osmericTiff(file, [first(3) last(3)], [first(2) last(2)], [first(1) last(1)]);
  info = osmericTiff(file);
  if info.pages ~= src.size(3) || info.width ~= src.size(1) || info.height ~= src.size(2) || ...
     ~strcmp(info.class, src.class) || info.bits ~= src.bits
    error('Osmeric:badInput', '%s: the stack is now %d x %d x %d %s, it was %d x %d x %d %s', ...
          file, info.width, info.height, info.pages, info.class, src.size(1:3), src.class);
  end
end
