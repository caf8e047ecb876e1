function osmericWriteBlock(out, first, last, R)
%OSMERICWRITEBLOCK  Writes a block into an output made by osmericCreateOutput.
%   osmericWriteBlock(out, first, last, R) writes R, converted to out.class,
%   little-endian, as the elements first..last (1x4 each, 1-based,
%   inclusive) of the output's data file, then reads the bytes back: a write
%   that did not reach the file (a full disk, which fwrite and fclose do
%   not report) raises Osmeric:writeFailed naming the file.

  extent = last - first + 1;
  shape = [size(R), ones(1, 4)];
  if ndims(R) > 4 || ~isequal(shape(1:4), extent)
    error('Osmeric:internal', 'a block of [%s] cannot go to [%s] to [%s]', ...
          num2str(size(R)), num2str(first), num2str(last));
  end
  [starts, runLength] = osmericBlockRuns(out.size, first, last);
  words = wordsOf(out, R);
  [positions, pieces] = piecesOf(starts * out.bytes, runLength * out.bytes / 4);

  fid = fopen(out.dataFile, 'r+', 'ieee-le');
  if fid < 0
    failed(out, 'cannot be opened for writing');
  end
  for k = 1:numel(positions)
    piece = pieces(k, 1):pieces(k, 2);
    written = fseek(fid, positions(k), 'bof') == 0 && ...
              fwrite(fid, words(piece), 'uint32') == numel(piece);
    if ~written
      fclose(fid);
      failed(out, 'the write at byte %.0f failed', positions(k));
    end
  end
  if fclose(fid) ~= 0
    failed(out, 'closing it after writing failed');
  end

  fid = fopen(out.dataFile, 'r', 'ieee-le');
  if fid < 0
    failed(out, 'cannot be opened to check what was written');
  end
  for k = 1:numel(positions)
    piece = pieces(k, 1):pieces(k, 2);
    same = fseek(fid, positions(k), 'bof') == 0 && ...
           isequal(fread(fid, numel(piece), 'uint32=>uint32'), words(piece));
    if ~same
      fclose(fid);
      failed(out, 'the %.0f bytes written at byte %.0f are not on disk (disk full?)', ...
             4 * numel(piece), positions(k));
    end
  end
  fclose(fid);
end

function [positions, pieces] = piecesOf(runPositions, runWords)
% Each run in pieces of at most 16 MiB, so that checking a block takes
% little memory beyond its words: the pieces' byte positions in the file,
% and their first and last words in the block.
  most = 4194304;
  within = (0:most:runWords - 1)';
  positions = reshape(bsxfun(@plus, within * 4, runPositions(:)'), [], 1);
  firsts = reshape(bsxfun(@plus, within, (0:numel(runPositions) - 1) * runWords), [], 1) + 1;
  pieces = [firsts, firsts + reshape(repmat(min(most, runWords - within), 1, numel(runPositions)), [], 1) - 1];
end

function failed(out, what, varargin)
  error('Osmeric:writeFailed', ['%s: ' what], out.dataFile, varargin{:});
end

function words = wordsOf(out, R)
% Written as little-endian 32-bit words, which a double holds exactly; a
% double's words are swapped on a big-endian machine.
  if strcmp(out.class, 'single')
    words = typecast(single(R(:)), 'uint32');
    return;
  end
  words = typecast(double(R(:)), 'uint32');
  [~, ~, endian] = computer();
  if endian == 'B'
    words = reshape(words, 2, []);
    words = reshape(words([2 1], :), [], 1);
  end
end
