function plan = osmericPlan(caller, inSize, r, planar, maxElements, memoryLimit, bytesPerElement, shape)
%OSMERICPLAN  The tiles that cut an image into plug-in calls.
%   plan = osmericPlan(caller, inSize, r, planar, maxElements, memoryLimit,
%   bytesPerElement, shape) cuts an input of size inSize (1x4) for a
%   footprint of reach r so that no tile, its halo included, holds more
%   than maxElements elements, an extent of 2^31 or more, or more than
%   memoryLimit bytes at bytesPerElement. The plan depends on nothing else.
%
%   The tiles cut the result's axes: rows, columns, pages and channels of
%   the volumetric result; rows, columns and pages (the planar plug-in's
%   channels) of the planar one, whose 4-D input gives only each channel's
%   first page. Spatial axes carry a halo of r on every side that faces
%   another tile; the halo stops at the image's true borders, where the
%   plug-in's mirror gives what the whole image would. Channels (and the
%   planar plug-in's pages) are cut with no halo.
%
%   The last axis is cut first, into slabs as thick as the limits allow, so
%   that a slab is one read; the axes before it are cut only when a slab
%   of the thinnest useful thickness does not fit. With shape 'blocks' (the
%   default) a volume cut into slabs of pages is cut along its columns too
%   when that makes its tiles read fewer elements in all: blocks of whole
%   rows, as many pages as fit, whose halos are a smaller share of each
%   tile than a thin slab's; shape 'slabs' keeps the slabs (each tile then
%   reads whole pages, as a stack of slices is read). An error names the
%   smallest 'MaxElements' or 'MemoryLimit' that would work when even the
%   smallest tile with its halo does not fit, and one that gives efficient
%   tiles; with caller '' (a trial plan) it fails with no such search.
%
%   Fields: inSize, planar, firstPages (planar 4-D input), size (the
%   result's, 1x4), halo, core (the core's extent per axis), counts (tiles
%   per axis), total, wholeFits (the whole input fits one call), read (the
%   elements all tiles read, halos included), and the limits it was made
%   for: maxElements, memoryLimit, bytesPerElement, shape.

  if nargin < 8
    shape = 'blocks';
  end
  plan.inSize = inSize;
  plan.planar = planar;
  plan.maxElements = maxElements;
  plan.memoryLimit = memoryLimit;
  plan.bytesPerElement = bytesPerElement;
  plan.shape = shape;
  plan.firstPages = planar && inSize(4) > 1;
  if plan.firstPages
    plan.size = [inSize(1:2), inSize(4), 1];
  else
    plan.size = inSize;
  end
  if planar
    plan.halo = [r, r, 0, 0];
  else
    plan.halo = [r, r, r, 0];
  end
  fits = @(extent) prod(extent) <= maxElements && all(extent < 2^31) && ...
                   prod(extent) * bytesPerElement <= memoryLimit;
  plan.wholeFits = fits(inSize);

  N = plan.size;
  h = plan.halo;
  thinnest = min(N, 1 + 2 * h);
  if ~fits(thinnest) && isempty(caller)
    error('Osmeric:tileTooLarge', 'the smallest tile does not fit');  % a trial plan's
  elseif ~fits(thinnest)
    tooLarge(caller, thinnest, r, maxElements, memoryLimit, bytesPerElement, ...
             @(which) osmericEfficientLimit(inSize, r, planar, maxElements, memoryLimit, ...
                                            bytesPerElement, which, shape));
  end
  core = N;
  extent = N;
  for a = 4:-1:1
    % The axes before a are whole yet; those after it are cut already.
    others = prod(extent([1:a - 1, a + 1:4]));
    if any(extent(1:a - 1) >= 2^31)
      widest = 0;
    else
      widest = min([floor(maxElements / others), ...
                    floor(memoryLimit / (bytesPerElement * others)), 2^31 - 1]);
    end
    if widest >= N(a)
      break;
    end
    c = widest - 2 * h(a);
    slabsFit = c >= 1;
    if ~slabsFit
      % No slab across the axes before a fits: the thickest of a few thin
      % ones that still leaves those axes a tile that fits.
      for candidate = unique([2 * h(a), h(a), 1])
        trial = [thinnest(1:a - 1), min(N(a), candidate + 2 * h(a)), extent(a + 1:4)];
        if candidate >= 1 && fits(trial)
          c = candidate;
        end
      end
    end
    % As many tiles as this core needs, their cores made even.
    core(a) = ceil(N(a) / ceil(N(a) / c));
    extent(a) = min(N(a), core(a) + 2 * h(a));
    if slabsFit
      break;
    end
  end
  plan.core = core;
  plan.counts = ceil(N ./ core);
  if strcmp(shape, 'blocks') && ~planar && isequal(plan.counts(1:2), [1 1]) && plan.counts(3) > 1
    plan = blocksOfRows(plan, fits, maxElements, memoryLimit, bytesPerElement);
  end
  plan.total = prod(plan.counts);
  plan.read = elementsRead(plan);
end

function best = blocksOfRows(plan, fits, maxElements, memoryLimit, bytesPerElement)
% Slabs of pages cut along the columns as well, into k blocks each as many
% pages thick as fit: the k (up to 256) that reads the fewest elements,
% then the fewest tiles; k = 1 is the slab. Rows stay whole, so each page
% of a block is one run of the file.
  N = plan.size;
  h = plan.halo;
  best = plan;
  best.read = elementsRead(plan);
  last = N(2);
  for k = 2:min(N(2), 256)
    trial = plan;
    trial.core(2) = ceil(N(2) / k);
    if trial.core(2) == last
      continue;
    elseif trial.core(2) <= 2 * h(2)
      break;  % columns thinner than their halos read more than they save
    end
    last = trial.core(2);
    extent = [N(1), min(N(2), trial.core(2) + 2 * h(2)), 1, min(N(4), plan.core(4))];
    others = prod(extent);
    widest = min([floor(maxElements / others), floor(memoryLimit / (bytesPerElement * others)), ...
                  2^31 - 1]);
    c = widest - 2 * h(3);
    if c < 1
      continue;
    end
    trial.core(3) = min(N(3), ceil(N(3) / ceil(N(3) / c)));
    extent(3) = min(N(3), trial.core(3) + 2 * h(3));
    trial.counts = ceil(N ./ trial.core);
    if ~fits(extent)
      continue;
    end
    trial.read = elementsRead(trial);
    if trial.read < best.read || (trial.read == best.read && prod(trial.counts) < prod(best.counts))
      best = trial;
    end
  end
  best = rmfield(best, 'read');
end

function n = elementsRead(plan)
% The tiles form a grid, so what they read is the product over the axes
% of the extents read along each.
  n = 1;
  for a = 1:4
    starts = (0:plan.counts(a) - 1) * plan.core(a);
    first = max(0, starts - plan.halo(a));
    last = min(plan.size(a), starts + plan.core(a) + plan.halo(a));
    n = n * sum(last - first);
  end
end

function tooLarge(caller, thinnest, r, maxElements, memoryLimit, bytesPerElement, efficient)
  elements = prod(thinnest);
  shape = sprintf('%dx%dx%dx%d', thinnest);
  if elements > maxElements || any(thinnest >= 2^31)
    error('Osmeric:tileTooLarge', ...
          ['%s: the smallest tile that carries the halo of %d pixels, %s = %.0f elements, ' ...
           'exceeds ''MaxElements'' = %.0f; it needs ''MaxElements'' of at least %.0f, ' ...
           'and %.0f gives tiles that read at most 1.5 times the elements they write'], ...
          caller, r, shape, elements, maxElements, elements, efficient('MaxElements'));
  end
  error('Osmeric:tileTooLarge', ...
        ['%s: the smallest tile that carries the halo of %d pixels, %s = %.0f elements ' ...
         'of %d bytes each, exceeds ''MemoryLimit'' = %.0f; it needs ''MemoryLimit'' of at ' ...
         'least %.0f, and %.0f gives tiles that read at most 1.5 times the elements they write'], ...
        caller, r, shape, elements, bytesPerElement, memoryLimit, elements * bytesPerElement, ...
        efficient('MemoryLimit'));
end
