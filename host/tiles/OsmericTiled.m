function R = OsmericTiled(I, D, varargin)
%OSMERICTILED  Osmeric(I, D) computed tile by tile, with the same bits.
%   R = OsmericTiled(I, D) returns exactly what R = Osmeric(I, D) returns,
%   bits, size and class, also for an I that one call of the plug-in does
%   not take (2^32 elements or more, an extent of 2^31 or more; 2^30
%   elements in the 32-bit Windows plug-in).
%
%   R = OsmericTiled(I, D, Name, Value, ...) sets:
%     'MaxElements'  the most elements one tile's call may hold, its halo
%                    included. Default: the plug-in's own limit, 2^32 - 1
%                    (2^30 - 1 on Windows).
%     'MemoryLimit'  the most bytes one tile's working set may take: per
%                    element of the tile, the tile's copy of I (its class's
%                    bytes; three times that for a complex I), 12 bytes for
%                    the call, and 8 for the copy of its core. Default: Inf.
%                    R itself (8 bytes per element) comes on top.
%
%   Tiles
%     Every element of R depends only on I within the footprint's reach
%     (D - 1) div 2, D read as the plug-in reads it (its first element in
%     single precision, truncated: 4.99999999 is 5). So R is made of tiles,
%     each computed by one plug-in call on the tile with a halo of that
%     reach on every side that faces another tile, of which only the core
%     is kept. At the image's true borders there is no halo: the plug-in's
%     mirror gives there what it gives on the whole image, so an axis no
%     longer than the reach is never cut. Channels (and the planar plug-in's
%     pages, which it treats as channels) are cut with no halo; a planar
%     4-D I gives only each channel's first page to the calls. The last axis
%     is cut first, into slabs as thick as the limits allow. When even the
%     smallest tile that carries the halo exceeds 'MaxElements' or
%     'MemoryLimit', an error gives the smallest value that would work, and
%     one that gives efficient tiles. Tiles that read more than twice the
%     elements they write (the halos then most of the work) give one
%     warning, Osmeric:smallTiles, with that cost beside the default's and
%     a value that gives efficient tiles.
%
%     The variant (ball or disc) is the plug-in's on the path, asked of it:
%     ndims(Osmeric(zeros(1,1,2,2), 1)) is 4 for the volumetric plug-in and
%     3 for the planar one.
%
%   One call
%     Where tiling has nothing to do, R = Osmeric(I, D) is called as it
%     stands, and its result or error is OsmericTiled's: an I that fits one
%     call; an I the plug-in refuses or finds empty (another class, sparse,
%     more than four dimensions, no element); a D it refuses (no readable
%     element, a diameter from 46341 to 2147483520). A diameter of 0 or
%     less, NaN or +-Inf gives zeros tile by tile, and the sums saturate at
%     2^24 tile by tile as in one call.
%
%   Both hosts
%     The file keeps to the language that MATLAB and GNU Octave share; only
%     GNU Octave runs it here (MATLAB itself is not tested). The loop fills
%     R in place, tile after tile; each tile's call is independent of the
%     others.
%
%   Example
%     I = rand(200, 200, 200, 'single') > 0.5;
%     R = OsmericTiled(I, 9, 'MaxElements', 100^3);
%     isequal(R, Osmeric(I, 9))   % true
%
%   See also Osmeric, OsmericFile.

  if nargin < 2
    % Whatever the plug-in says to a call without a diameter.
    if nargin == 0
      R = Osmeric();
    else
      R = Osmeric(I);
    end
    return;
  end
  defaults = struct('MaxElements', osmericCallLimit(), 'MemoryLimit', Inf);
  opts = osmericOptions('OsmericTiled', varargin, defaults);
  tileable = (isnumeric(I) || islogical(I)) && ~issparse(I) && ~isempty(I) && ndims(I) <= 4;
  accepted = false;
  if tileable
    [accepted, planar] = osmericProbe(D);
  end
  if accepted
    inSize = [size(I), ones(1, 4 - ndims(I))];
    % Slabs: a block that cuts the columns is copied out of I and into R
    % far slower than the calls its smaller halos save.
    plan = osmericPlan('OsmericTiled', inSize, osmericReach(D), planar, opts.MaxElements, ...
                       opts.MemoryLimit, osmericTileBytes(class(I), ~isreal(I), 8), 'slabs');
    osmericSmallTiles('OsmericTiled', plan, defaults);
  end
  if ~accepted || plan.wholeFits
    R = Osmeric(I, D);
    return;
  end

  R = zeros(plan.size);
  for t = 1:plan.total
    tile = osmericTile(plan, t);
    a = tile.in1;
    b = tile.in2;
    Rt = Osmeric(I(a(1):b(1), a(2):b(2), a(3):b(3), a(4):b(4)), D);
    a = tile.out1;
    b = tile.out2;
    R(a(1):b(1), a(2):b(2), a(3):b(3), a(4):b(4)) = Rt(tile.core{:});
  end
end

% Tests, run against the plug-in found on the path ('test OsmericTiled');
% the table of shapes, classes and diameters is in tests/octave.
%!test
%! I = rand(30, 31, 32, 'single') > 0.5;
%! R = OsmericTiled(I, 9, 'MaxElements', 20^3);
%! assert(isequal(R, Osmeric(I, 9)));
%! assert(class(R), 'double');
%!test
%! I = int64(randi(1000, 20, 21, 5, 2)) * int64(2^40);
%! assert(isequal(OsmericTiled(I, 4.99999999, 'MaxElements', 800), Osmeric(I, 4.99999999)));
%!test
%! assert(isequal(OsmericTiled(sparse(1), 3, 'MaxElements', 1), Osmeric(sparse(1), 3)));
%!error <MaxElements> OsmericTiled(rand(20, 20, 20), 9, 'MaxElements', 50)

%!demo
%! % A volume cut into tiles of at most 64^3 elements gives the bits of one call.
%! [x, y, z] = ndgrid(-60:60);
%! I = double(x.^2 + y.^2 + z.^2 < 50^2);
%! tic; R = OsmericTiled(I, 9, 'MaxElements', 64^3); tiled = toc;
%! tic; E = Osmeric(I, 9); whole = toc;
%! fprintf('same bits: %d; tiled %.2f s, one call %.2f s\n', isequal(R, E), tiled, whole);
