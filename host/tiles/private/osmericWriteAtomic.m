function osmericWriteAtomic(path, text, what, partialFolder)
%OSMERICWRITEATOMIC  A small file written whole and durably, or not at all.
%   osmericWriteAtomic(path, text, what, partialFolder) writes text under a
%   name of its own in partialFolder (default: path's folder; it must be on
%   the same file system), reads it back, syncs it, renames it into place
%   and syncs path's folder: a reader finds the old file or the whole new
%   one, and once this returns the new one survives a crash. what names
%   the file in the error (Osmeric:writeFailed) raised when it cannot.

  folder = fileparts(path);
  if isempty(folder)
    folder = '.';
  end
  if nargin < 4
    partialFolder = folder;
  end
  [~, name, extension] = fileparts(path);
  [~, suffix] = fileparts(tempname());
  partial = fullfile(partialFolder, ['.' name extension '.' suffix]);
  fid = fopen(partial, 'w');
  written = fid >= 0;
  if written
    written = fwrite(fid, text, 'char') == numel(text);
    written = fclose(fid) == 0 && written;
  end
  if written
    fid = fopen(partial, 'r');
    written = fid >= 0;
  end
  if written
    written = strcmp(fread(fid, [1, Inf], 'char=>char'), text);
    fclose(fid);
  end
  if ~written
    removeQuietly(partial);
    error('Osmeric:writeFailed', '%s: %s could not be written (disk full?)', path, what);
  end
  try
    osmericSync({partial}, true);
  catch failure
    removeQuietly(partial);
    rethrow(failure);
  end
  [moved, message] = osmericRename(partial, path);
  if ~moved
    removeQuietly(partial);
    error('Osmeric:writeFailed', '%s: %s could not be put in place: %s', path, what, message);
  end
  osmericSync({folder}, false);
end

function removeQuietly(path)
  if exist(path, 'file') == 2
    delete(path);
  end
end
