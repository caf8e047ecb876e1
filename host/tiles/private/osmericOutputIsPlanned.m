function osmericOutputIsPlanned(state)
%OSMERICOUTPUTISPLANNED  Stops unless out.raw is the data file the plan made.
%   The plan's data file has a hard link in the .tiles folder; an out.raw
%   that is gone, or that is another file (one made anew gets the inode
%   the old one had, so inodes alone do not tell), raises
%   Osmeric:dataFileChanged, which names the files to remove: starting
%   over by itself would race with tasks still writing into the old file.

  planned = osmericFileId(state.dataLink);
  present = osmericFileId(state.dataFile);
  if ~isempty(planned) && (isequal(planned, present) || (any(isnan(planned)) && ~isempty(present)))
    return;  % the same file, or both there where the host cannot tell
  end
  if isempty(present)
    what = 'is gone';
  elseif isempty(planned)
    what = sprintf('has no link %s that the plan made beside it', state.dataLink);
  else
    what = 'is another file than the one the plan made';
  end
  error('Osmeric:dataFileChanged', ['%s: the output''s data file %s, so the tiles marked done ' ...
        'in %s do not count for it. %s'], state.dataFile, what, state.folder, ...
        osmericStartAgain(state));
end
