function osmericFileTile(src, D, out, plan, t, state)
%OSMERICFILETILE  Tile t from the input file into the output file.
%   Reads the tile with its halo, calls the plug-in and writes the core,
%   which the write reads back; osmericMarkDone then marks it. The tile is
%   written only while out.raw is the data file of the plan.

  tile = osmericTile(plan, t);
  Rt = Osmeric(osmericReadBlock(src, tile.in1, tile.in2), D);
  osmericOutputIsPlanned(state);
  osmericWriteBlock(out, tile.out1, tile.out2, Rt(tile.core{:}));
end
