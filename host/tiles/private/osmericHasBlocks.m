function found = osmericHasBlocks()
%OSMERICHASBLOCKS  Whether osmericBlocks, the native block reader and writer, is there.
%   It is built with the Octave plug-ins and lies beside OsmericFile. Where
%   it is not (MATLAB, or a folder without it), blocks are read and written
%   by the Octave code of osmericReadBlock and osmericWriteBlock, one step
%   after another; the bits and the checks are the same.

  found = exist('osmericBlocks', 'file') == 3;
end
