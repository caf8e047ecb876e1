function taken = osmericTryLock(folder)
%OSMERICTRYLOCK  Takes a lock made of a folder; false when it is held.
%   Making a folder is atomic: of the tasks that try at once, only one
%   makes it; the others find it made (status true with a message) or fail.

  [made, message] = mkdir(folder);
  taken = made && isempty(message);
end
