function job = osmericReadStart(src, first, last)
%OSMERICREADSTART  Starts reading a block of an input; osmericJobWait gives it.
%   job = osmericReadStart(src, first, last) reads the block first..last of
%   a MetaImage input through osmericBlocks, which goes on while the caller
%   computes; without it, and for slices and TIFF stacks, the block is read
%   here and now (osmericReadBlock). Either way the bits are the file's.

  if ~strcmp(src.kind, 'metaimage') || ~osmericHasBlocks()
    job = struct('id', [], 'value', osmericReadBlock(src, first, last));
    return;
  end
  [starts, runLength] = osmericBlockRuns(src.size, first, last);
  % The helper's machine is little-endian: a big-endian file's elements
  % have their bytes reversed.
  swap = src.bytes * src.msb;
  job = struct('id', osmericBlocks('read', src.dataFile, src.dataOffset + starts * src.bytes, ...
                                   runLength * src.bytes, src.class, last - first + 1, swap, ...
                                   prod(src.size) * src.bytes), ...
               'value', []);
end
