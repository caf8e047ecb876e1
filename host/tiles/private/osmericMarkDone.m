function osmericMarkDone(state, out, tiles)
%OSMERICMARKDONE  Done markers for tiles written, never before their bytes are durable.
%   osmericMarkDone(state, out, tiles) syncs the data file (fdatasync),
%   then makes a marker for each tile, then syncs the markers' folder: a
%   marker is never on disk before the bytes it stands for. One sync serves
%   all the tiles written since the last, so that small tiles do not pay
%   for a sync each.

  if isempty(tiles)
    return;
  end
  osmericSync({out.dataFile}, true);
  for t = tiles
    marker = fullfile(state.doneFolder, sprintf('tile-%d', t));
    fid = fopen(marker, 'w');
    if fid < 0 || fclose(fid) ~= 0
      error('Osmeric:writeFailed', '%s: the done marker could not be written', marker);
    end
  end
  osmericSync({state.doneFolder}, false);
end
