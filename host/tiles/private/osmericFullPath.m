function p = osmericFullPath(p)
%OSMERICFULLPATH  An absolute path with its links resolved, so that two names
%   of one file compare equal. A file that does not exist yet is resolved
%   through its folder.

  if exist(p, 'file') || exist(p, 'dir')
    p = canonical(p);
    return;
  end
  [folder, name, extension] = fileparts(p);
  if isempty(folder)
    folder = pwd;
  end
  if exist(folder, 'dir') == 7
    folder = canonical(folder);
  end
  p = fullfile(folder, [name extension]);
end

function p = canonical(p)
  if exist('OCTAVE_VERSION', 'builtin')
    p = canonicalize_file_name(p);
  else
    p = char(java.io.File(p).getCanonicalPath());
  end
end
