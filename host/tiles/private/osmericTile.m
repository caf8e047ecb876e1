function tile = osmericTile(plan, t)
%OSMERICTILE  Where tile t of a plan reads and what it keeps.
%   tile = osmericTile(plan, t) gives, for tile t (1-based, rows fastest):
%     in1, in2     the input block to read, halo included (1x4, inclusive)
%     out1, out2   the core's place in the result (1x4, inclusive)
%     core         the core within the tile's own result (cell of 4 ranges)
%   The planar plug-in's 4-D input is read at page 1 of each channel: the
%   result's third axis is then the input's fourth.

  k = t - 1;
  s = zeros(1, 4);
  for a = 1:4
    s(a) = mod(k, plan.counts(a));
    k = floor(k / plan.counts(a));
  end
  tile.out1 = s .* plan.core + 1;
  tile.out2 = min(plan.size, (s + 1) .* plan.core);
  first = max(1, tile.out1 - plan.halo);
  last = min(plan.size, tile.out2 + plan.halo);
  tile.core = cell(1, 4);
  for a = 1:4
    tile.core{a} = tile.out1(a) - first(a) + 1:tile.out2(a) - first(a) + 1;
  end
  if plan.firstPages
    tile.in1 = [first(1:2), 1, first(3)];
    tile.in2 = [last(1:2), 1, last(3)];
  else
    tile.in1 = first;
    tile.in2 = last;
  end
end
