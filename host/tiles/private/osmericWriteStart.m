function job = osmericWriteStart(out, first, last, R, core)
%OSMERICWRITESTART  Starts writing a tile's core; osmericJobWait ends it.
%   job = osmericWriteStart(out, first, last, R, core) writes R(core{:})
%   as the elements first..last of the output (osmericWriteBlock's checks
%   and reading back included). Through osmericBlocks the core is copied
%   into the output's class at once, on all threads, and written and read
%   back while the caller goes on: R may be cleared as soon as this
%   returns. Without it the write happens here and now. With core {} the
%   whole of R is the block.

  extent = last - first + 1;
  if isempty(core)
    core = arrayfun(@(n) 1:n, [size(R), ones(1, 4 - ndims(R))], 'UniformOutput', false);
  end
  if ~osmericHasBlocks() || ~isa(R, 'double') || ~isreal(R)
    osmericWriteBlock(out, first, last, R(core{:}));
    job = struct('id', [], 'value', []);
    return;
  end
  if ~isequal(cellfun(@numel, core(1:4)), extent)
    error('Osmeric:internal', 'a core of [%s] cannot go to [%s] to [%s]', ...
          num2str(cellfun(@numel, core)), num2str(first), num2str(last));
  end
  [starts, runLength] = osmericBlockRuns(out.size, first, last);
  label = sprintf('[%s] to [%s]', num2str(first), num2str(last));
  job = struct('id', osmericBlocks('write', out.dataFile, R, cellfun(@(c) c(1), core(1:4)), ...
                                   extent, out.class, starts * out.bytes, runLength * out.bytes, ...
                                   label), ...
               'value', []);
end
