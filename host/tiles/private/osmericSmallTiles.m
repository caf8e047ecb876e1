function osmericSmallTiles(caller, plan, defaults)
%OSMERICSMALLTILES  Warns once (Osmeric:smallTiles) when the halos are most of the work.
%   osmericSmallTiles(caller, plan, defaults): when plan's tiles read more
%   than twice the elements they write, the warning gives what they read
%   against the plan the default limits (defaults.MaxElements,
%   defaults.MemoryLimit) would make, and the value of the limit that made
%   them small which gives efficient tiles (osmericEfficientLimit).

  written = prod(plan.size);
  if plan.read <= 2 * written
    return;
  end
  r = max(plan.halo);
  replan = @(m, l) osmericPlan(caller, plan.inSize, r, plan.planar, m, l, plan.bytesPerElement, ...
                               plan.shape);
  try
    usual = replan(defaults.MaxElements, defaults.MemoryLimit).read / written;
    usual = sprintf('%.2f times with the default limits', usual);
  catch
    usual = 'the default limits do not fit the halo';
  end
  if plan.maxElements * plan.bytesPerElement <= plan.memoryLimit
    which = 'MaxElements';
  else
    which = 'MemoryLimit';
  end
  better = osmericEfficientLimit(plan.inSize, r, plan.planar, plan.maxElements, plan.memoryLimit, ...
                                 plan.bytesPerElement, which, plan.shape);
  warning('Osmeric:smallTiles', ...
          ['%s: the %d tiles read %.2f times the elements they write (%s), since each ' ...
           'reads a halo of %d pixels on its cut sides; ''%s'' = %.0f makes them small, ' ...
           'and ''%s'' of %.0f gives tiles that read at most 1.5 times what they write'], ...
          caller, plan.total, plan.read / written, usual, r, which, plan.([lower(which(1)) which(2:end)]), ...
          which, better);
end
