function n = osmericCallLimit()
%OSMERICCALLLIMIT  The most elements one plug-in call takes.
%   Fewer than 2^32 elements, each extent below 2^31; fewer than 2^30 in
%   the 32-bit Windows plug-in. Any other Windows host is taken as that one,
%   the only Windows plug-in there is.

  if ispc && ~strcmp(mexext, 'mexw64')
    n = 2^30 - 1;
  else
    n = 2^32 - 1;
  end
end
