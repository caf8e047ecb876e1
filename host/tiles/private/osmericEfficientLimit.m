function value = osmericEfficientLimit(inSize, r, planar, maxElements, memoryLimit, bytesPerElement, which, shape)
%OSMERICEFFICIENTLIMIT  A limit that gives tiles whose halos cost little.
%   value = osmericEfficientLimit(inSize, r, planar, maxElements,
%   memoryLimit, bytesPerElement, which, shape) gives the smallest power of two
%   for the limit which ('MaxElements' or 'MemoryLimit'), the other kept,
%   whose tiles read at most 1.5 times the elements they write (or that
%   takes the whole image in one tile); 'MaxElements' stops at the
%   plug-in's own limit.
%   Its trial plans are made with no caller, which fail without a search
%   of their own.

  if strcmp(which, 'MaxElements')
    ceiling = osmericCallLimit();
    value = 2^ceil(log2(max(1, min(maxElements, ceiling))));
  else
    ceiling = 2^62;
    value = 2^ceil(log2(max(1, min(memoryLimit, ceiling))));
  end
  while value < ceiling
    if strcmp(which, 'MaxElements')
      limits = {min(value, ceiling), memoryLimit};
    else
      limits = {maxElements, value};
    end
    try
      plan = osmericPlan('', inSize, r, planar, limits{:}, bytesPerElement, shape);
      if plan.wholeFits || plan.read <= 1.5 * prod(plan.size)
        return;
      end
    catch
      % Still below the smallest tile: larger.
    end
    value = 2 * value;
  end
  value = ceiling;
end
