function osmericSay(varargin)
%OSMERICSAY  fprintf to the screen, flushed so that a batch log shows the line
%   at once; MATLAB flushes its own output.

  fprintf(varargin{:});
  if exist('OCTAVE_VERSION', 'builtin')
    fflush(stdout);
  end
end
