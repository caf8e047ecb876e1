function osmericSync(paths, dataOnly)
%OSMERICSYNC  Puts files or folders on stable storage before the caller goes on.
%   osmericSync(paths, dataOnly) syncs each path of the cell paths: with
%   dataOnly a file's data (fdatasync), else the file or folder with its
%   entries (fsync; a folder's sync makes the names made or renamed in it
%   durable). Neither host has a sync of its own: osmericBlocks does it in
%   this process where it is there (a process costs some milliseconds),
%   else coreutils' sync in one process for all the paths. A sync that
%   fails raises Osmeric:writeFailed naming the path. On Windows the
%   writes are left to the system.

  if ispc || isempty(paths)
    return;
  end
  if ischar(paths)
    paths = {paths};
  end
  if isunix && osmericHasBlocks()
    osmericBlocks('sync', paths, dataOnly);
    return;
  end
  if ismac
    % The BSD sync takes no paths: it flushes every file system.
    command = 'sync';
  elseif dataOnly
    command = ['sync --data -- ' osmericShellWords(paths)];
  else
    command = ['sync -- ' osmericShellWords(paths)];
  end
  [status, output] = system([command ' 2>&1']);
  if status ~= 0
    error('Osmeric:writeFailed', '%s: could not be synced to disk: %s', paths{1}, strtrim(output));
  end
end
