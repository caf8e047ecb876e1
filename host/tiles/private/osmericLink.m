function [ok, message] = osmericLink(from, to)
%OSMERICLINK  A hard link named to of the file from; false when to exists.
%   Making a link never replaces a file, so the first of several tasks to
%   link a name wins it.

  if exist('OCTAVE_VERSION', 'builtin')
    [status, message] = link(from, to);
    ok = status == 0;
  elseif isunix
    [status, message] = system(['ln -- ' osmericShellWords({from, to}) ' 2>&1']);
    ok = status == 0;
  else
    [status, message] = system(sprintf('mklink /H "%s" "%s"', to, from));
    ok = status == 0;
  end
end
