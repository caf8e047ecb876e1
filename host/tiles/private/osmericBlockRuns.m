function [starts, runLength] = osmericBlockRuns(size4, first, last)
%OSMERICBLOCKRUNS  The contiguous runs of a block in a file in array order.
%   [starts, runLength] = osmericBlockRuns(size4, first, last) cuts the block
%   first..last (1-based, inclusive) of an array of size size4, laid out with
%   the first axis fastest, into runs of runLength elements each: starts
%   holds their element offsets from the array's start (0-based), in the
%   block's own array order. A slab along the last axes is one run.

  if any(first < 1) || any(last > size4) || any(first > last)
    error('Osmeric:internal', 'block [%s] to [%s] is outside an array of [%s]', ...
          num2str(first), num2str(last), num2str(size4));
  end
  extent = last - first + 1;
  strides = cumprod([1, size4(1:3)]);
  % Axes before the first cut one are whole, so the run covers that axis too.
  cut = find(extent < size4, 1);
  if isempty(cut)
    cut = 4;
  end
  runLength = prod(extent(1:cut));
  starts = sum((first - 1) .* strides);
  for axis = cut + 1:4
    starts = bsxfun(@plus, starts(:), (0:extent(axis) - 1) * strides(axis));
  end
  starts = starts(:);
end
