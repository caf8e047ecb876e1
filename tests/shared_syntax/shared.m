function y = shared(x)
%SHARED  Lines MATLAB and Octave both read, some of them tricky.
%   # and ! and "quotes" in a comment, printf and endif in a comment.
%{
  A block comment: # ! "strings" ++ += endfunction
%}
  y = x';                          % a transpose
  z = [x' x.'];                    % transposes side by side
  s = 'it''s # not ! a "comment"'; % a doubled quote inside a string
  t = {'a', 'b'};  u = ['%' 'x'];  % a percent sign inside strings
  if x ~= 2 && x == -1 || x <= 3 || x >= 4
    y = -x; y = +x; y = x * -1; y = x(end);
  end
  fprintf('%d\n', x);
  w = [1 -1]; v = a.^-2;
  q = t{1}';
  r = [1, ... # the rest of a continued line is a comment, "quotes" and ! too
       2];
end

%!test
%! assert (shared (1) != 2);  # Octave-only, but a test block
%!function r = helper ()
%!  r = "x";
%!endfunction
