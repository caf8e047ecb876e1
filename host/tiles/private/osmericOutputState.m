function state = osmericOutputState(outPath)
%OSMERICOUTPUTSTATE  Where the tasks writing an output keep their protocol.
%   Beside out.mhd, the folder out.mhd.tiles holds:
%     plan         the tile plan, written by the first task, checked by all
%     plan.lock    held while the first task writes the plan and creates
%                  the data file at full size
%     done/tile-T  one marker per tile written and read back
%     header.lock  taken by the task that writes the header, once all
%                  tiles are done
%   The header itself appears last, by a rename. The folder may be removed
%   once the header is there.

  state.folder = [outPath '.tiles'];
  state.planFile = fullfile(state.folder, 'plan');
  state.planLock = fullfile(state.folder, 'plan.lock');
  state.doneFolder = fullfile(state.folder, 'done');
  state.headerLock = fullfile(state.folder, 'header.lock');
end
