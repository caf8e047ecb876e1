function [ok, message] = osmericRename(from, to)
%OSMERICRENAME  rename(2): one atomic step within a file system.
%   [ok, message] = osmericRename(from, to). A file replaces a file of the
%   name to; a folder replaces only an empty folder, so that a folder that
%   holds its owner can be taken as a lock by one rename, which only one
%   of several tasks wins.

  if exist('OCTAVE_VERSION', 'builtin')
    [status, message] = rename(from, to);
    ok = status == 0;
  else
    % java.io.File's renameTo is rename(2) on POSIX systems.
    ok = java.io.File(from).renameTo(java.io.File(to));
    message = '';
    if ~ok
      message = 'the rename failed';
    end
  end
end
