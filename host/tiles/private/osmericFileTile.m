function osmericFileTile(src, D, out, plan, t, state)
%OSMERICFILETILE  Tile t from the input file into the output file, then its marker.
%   Reads the tile with its halo, calls the plug-in, writes the core (which
%   the write reads back), syncs the data file, and only then leaves the
%   tile's done marker, synced in its folder: a marker is never on disk
%   before the bytes it stands for. A task stopped or failing on the way
%   leaves the tile unmarked. The marker counts only for the data file of
%   the plan, so the tile is written only while out.raw is that file.

  tile = osmericTile(plan, t);
  Rt = Osmeric(osmericReadBlock(src, tile.in1, tile.in2), D);
  osmericOutputIsPlanned(state);
  osmericWriteBlock(out, tile.out1, tile.out2, Rt(tile.core{:}));
  osmericSync({out.dataFile}, true);
  marker = fullfile(state.doneFolder, sprintf('tile-%d', t));
  fid = fopen(marker, 'w');
  if fid < 0 || fclose(fid) ~= 0
    error('Osmeric:writeFailed', '%s: the done marker could not be written', marker);
  end
  osmericSync({state.doneFolder}, false);
end
