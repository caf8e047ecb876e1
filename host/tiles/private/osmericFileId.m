function id = osmericFileId(path)
%OSMERICFILEID  What names a file on this host: [device inode], [] if absent.
%   Links are followed, so a symbolic link and its target, or two hard
%   links, give the same id; a folder gives its own.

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
  end
end
