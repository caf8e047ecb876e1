function V = osmericReadBlock(src, first, last)
%OSMERICREADBLOCK  The block first..last of an input opened by osmericOpenInput.
%   V = osmericReadBlock(src, first, last) returns the elements first..last
%   (1x4 each, 1-based, inclusive) in src.class with their exact bits. A slab
%   along the last axes is one read; any other box is read run by run.

  if strcmp(src.kind, 'slices')
    V = readSlices(src, first, last);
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
  if numel(starts) > 1
    V = zeros(last - first + 1, src.class);
  end
  for k = 1:numel(starts)
    complete = fseek(fid, src.dataOffset + starts(k) * src.bytes, 'bof') == 0;
    if complete
      data = fread(fid, runLength * words, precision);
      complete = numel(data) == runLength * words;
    end
    if ~complete
      fclose(fid);
      error('Osmeric:badInput', '%s: the data ends before the %.0f bytes its header gives', ...
            src.dataFile, prod(src.size) * src.bytes);
    end
    if numel(starts) == 1
      V = reshape(elementsOf(data, src), last - first + 1);
    else
      V((k - 1) * runLength + (1:runLength)) = elementsOf(data, src);
    end
  end
  fclose(fid);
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

function values = elementsOf(data, src)
  if src.bytes < 8
    if ~isa(data, src.class)
      values = typecast(data, src.class);
    else
      values = data;
    end
    return;
  end
  % The file's byte order set each word; its word order follows the same
  % byte order and must match this machine's.
  [~, ~, endian] = computer();
  if src.msb ~= (endian == 'B')
    data = reshape(data, 2, []);
    data = data([2 1], :);
  end
  values = typecast(data(:), src.class);
end

function V = readSlices(src, first, last)
  V = zeros(last - first + 1, src.class);
  for page = first(3):last(3)
    image = osmericReadSlice(src, page);
    V(:, :, page - first(3) + 1) = image(first(1):last(1), first(2):last(2));
  end
end
