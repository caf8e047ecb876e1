function state = osmericOutputState(outPath)
%OSMERICOUTPUTSTATE  Where the tasks writing an output keep their protocol.
%   Beside out.mhd and its data file out.raw, the folder out.mhd.tiles
%   holds:
%     plan         the tile plan (the input's identity among it), written
%                  by the first task, checked by every task
%     data.raw     a hard link to out.raw, made with it: an out.raw that is
%                  not this file is another data file, and the done
%                  markers do not count for it
%     plan.lock    held while the first task makes the data file and the
%                  plan (with its partial files inside)
%     done/tile-T  one marker per tile written, read back and synced
%     header.lock  held by the task that writes the header, once all
%                  tiles are done
%   The folder appears with plan.lock inside it. The header appears last,
%   by a rename. The folder may be removed once the header is there.

  [folder, name] = fileparts(outPath);
  state.outPath = outPath;
  state.dataFile = fullfile(folder, [name '.raw']);
  state.folder = [outPath '.tiles'];
  state.planFile = fullfile(state.folder, 'plan');
  state.dataLink = fullfile(state.folder, 'data.raw');
  state.planLock = fullfile(state.folder, 'plan.lock');
  state.doneFolder = fullfile(state.folder, 'done');
  state.headerLock = fullfile(state.folder, 'header.lock');
end
