function id = osmericFileId(path)
%OSMERICFILEID  What names a file on this host: [device inode], [] if absent.
%   Links are followed, so a symbolic link and its target, or two hard
%   links, give the same id; a folder gives its own. Where the host cannot
%   tell (no inodes, as on Windows), an existing file gives [NaN NaN],
%   which equals no id.

  id = [];
  if exist('OCTAVE_VERSION', 'builtin')
    [info, status] = stat(path);
    if status == 0
      id = [info.dev, info.ino];
    end
  elseif isunix
    [status, text] = system(['stat -L -c ''%d %i'' -- ' osmericShellWords({path}) ' 2>/dev/null']);
    if status == 0
      id = sscanf(text, '%f')';
    end
  elseif ~isempty(dir(path))
    id = [NaN NaN];
  end
  if ~isempty(id) && id(2) == 0
    id = [NaN NaN];
  end
end
