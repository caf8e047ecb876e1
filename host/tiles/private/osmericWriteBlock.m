function osmericWriteBlock(out, first, last, R)
%OSMERICWRITEBLOCK  Writes a block into an output made by osmericCreateOutput.
%   osmericWriteBlock(out, first, last, R) writes R, converted to out.class,
%   little-endian, as the elements first..last (1x4 each, 1-based,
%   inclusive) of the output's data file, then reads the bytes back: a write
%   that did not reach the file (a full disk, which Octave's fwrite and
%   fclose do not always report) raises Osmeric:writeFailed naming the file.
%   Beyond R it holds R's copy in out.class and pieces of 4 MiB. Where
%   osmericBlocks is there, it writes and reads back a real double R on
%   all threads (osmericWriteStart), with the same checks and errors.

  extent = last - first + 1;
  shape = [size(R), ones(1, 4)];
  if ndims(R) > 4 || ~isequal(shape(1:4), extent)
    error('Osmeric:internal', 'a block of [%s] cannot go to [%s] to [%s]', ...
          num2str(size(R)), num2str(first), num2str(last));
  end
  if osmericHasBlocks() && isa(R, 'double') && isreal(R)
    osmericJobWait(osmericWriteStart(out, first, last, R, {}));
    return;
  end
  values = cast(R(:), out.class);
  % Pieces of 4 MiB: larger ones the C library gives back and faults in
  % again for each piece (docs/performance.md).
  most = 4194304 / out.bytes;
  [starts, runLength] = osmericBlockRuns(out.size, first, last);
  [~, ~, endian] = computer();
  swap = strcmp(out.class, 'double') && endian == 'B';

  fid = fopen(out.dataFile, 'r+', 'ieee-le');
  if fid < 0
    failed(out, 'cannot be opened for writing');
  end
  for k = 1:numel(starts)
    for done = 0:most:runLength - 1
      from = (k - 1) * runLength + done + 1;
      position = (starts(k) + done) * out.bytes;
      words = wordsOf(values(from:from + min(most, runLength - done) - 1), swap);
      written = fseek(fid, position, 'bof') == 0 && ...
                fwrite(fid, words, 'uint32') == numel(words);
      if ~written
        fclose(fid);
        failed(out, 'the write at byte %.0f failed', position);
      end
    end
  end
  if fclose(fid) ~= 0
    failed(out, 'closing it after writing failed');
  end

  % Read back as the 32-bit words that were written (a double as its two
  % words, the first axis counted in words), in parts of the block that are
  % contiguous in its own order: the file's bits are compared with no
  % conversion of either side to a floating-point class.
  per = out.bytes / 4;
  written = struct('kind', 'metaimage', 'dataFile', out.dataFile, 'dataOffset', 0, ...
                   'msb', false, 'class', 'uint32', 'bytes', 4, ...
                   'size', [out.size(1) * per, out.size(2:4)]);
  [firsts, lasts, offsets] = partsOf(first, last, most);
  for k = 1:size(firsts, 1)
    from = firsts(k, :);
    to = lasts(k, :);
    count = prod(to - from + 1);
    from(1) = (from(1) - 1) * per + 1;
    to(1) = to(1) * per;
    try
      back = osmericReadBlock(written, from, to);
    catch err
      failed(out, 'reading back what was written failed: %s', err.message);
    end
    expected = wordsOf(values(offsets(k) + 1:offsets(k) + count), swap);
    if ~isequal(back(:), expected(:))
      failed(out, 'the block [%s] to [%s] written is not on disk (disk full?)', ...
             num2str(first), num2str(last));
    end
  end
end

function failed(out, what, varargin)
  error('Osmeric:writeFailed', ['%s: ' what], out.dataFile, varargin{:});
end

function words = wordsOf(values, swap)
% Little-endian 32-bit words, which fwrite passes exactly; a double's two
% words are swapped on a big-endian machine.
  words = typecast(values, 'uint32');
  if swap
    words = reshape(words, 2, []);
    words = reshape(words([2 1], :), [], 1);
  end
end

function [firsts, lasts, offsets] = partsOf(first, last, most)
% The block cut along one axis, the highest whose lower axes hold at most
% `most` elements, into parts of at most `most` elements; with the axes
% below whole and those above single, each part is contiguous in the
% block's order, from element offsets(k) + 1 on.
  extent = last - first + 1;
  below = cumprod([1, extent(1:3)]);
  axis = find(below <= most, 1, 'last');
  step = max(1, floor(most / below(axis)));
  firsts = zeros(0, 4);
  lasts = zeros(0, 4);
  offsets = zeros(0, 1);
  for outer = 0:prod(extent(axis + 1:4)) - 1
    index = zeros(1, 4);
    remaining = outer;
    for a = axis + 1:4
      index(a) = mod(remaining, extent(a));
      remaining = floor(remaining / extent(a));
    end
    for from = 0:step:extent(axis) - 1
      f = first + index;
      l = f;
      f(1:axis - 1) = first(1:axis - 1);
      l(1:axis - 1) = last(1:axis - 1);
      f(axis) = first(axis) + from;
      l(axis) = min(last(axis), f(axis) + step - 1);
      firsts(end + 1, :) = f;
      lasts(end + 1, :) = l;
      offsets(end + 1, 1) = sum(index(axis + 1:4) .* below(axis + 1:4)) + from * below(axis);
    end
  end
end
