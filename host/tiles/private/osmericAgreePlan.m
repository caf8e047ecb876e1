function osmericAgreePlan(state, text, create)
%OSMERICAGREEPLAN  Records the tile plan, or checks it against the recorded one.
%   osmericAgreePlan(state, text, create): the first task takes the plan
%   lock, calls create() to make the data file, then puts the plan in place
%   by a rename; every task then compares its own plan text with the one
%   recorded and stops with Osmeric:planMismatch when they differ. A task
%   that finds the lock held waits for the plan (up to an hour, since the
%   data file is written in full first).

  waiting = tic;
  while true
    if exist(state.planFile, 'file') == 2
      recorded = fileread(state.planFile);
      if ~strcmp(recorded, text)
        error('Osmeric:planMismatch', ...
              ['%s: this task''s tile plan differs from the one recorded by the task ' ...
               'that started the output.\nRecorded:\n%s\nThis task:\n%s'], ...
              state.planFile, recorded, text);
      end
      return;
    end
    if osmericTryLock(state.planLock)
      try
        if exist(state.planFile, 'file') ~= 2
          create();
          writeChecked(state.planFile, text);
        end
      catch failure
        rmdir(state.planLock);
        rethrow(failure);
      end
      rmdir(state.planLock);
    elseif toc(waiting) > 3600
      error('Osmeric:lockHeld', ['%s: held for an hour with no plan recorded; ' ...
            'remove it if no task is running'], state.planLock);
    else
      pause(0.1);
    end
  end
end

function writeChecked(path, text)
% Under a name of its own, read back, then renamed into place.
  [~, suffix] = fileparts(tempname());
  partial = [path '.' suffix];
  fid = fopen(partial, 'w');
  if fid >= 0
    fprintf(fid, '%s', text);
    fclose(fid);
  end
  if fid < 0 || ~strcmp(fileread(partial), text)
    if exist(partial, 'file') == 2
      delete(partial);
    end
    error('Osmeric:writeFailed', '%s: the tile plan could not be written (disk full?)', path);
  end
  movefile(partial, path);
end
