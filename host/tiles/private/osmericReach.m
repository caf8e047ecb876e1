function [r, g] = osmericReach(D)
%OSMERICREACH  The footprint's reach for a diameter the plug-in accepts.
%   [r, g] = osmericReach(D) reads D as the plug-in does: its first element
%   (the real part), in single precision, truncated toward zero, gives the
%   diameter g. The footprint holds the offsets with |v| < g/2, so it
%   reaches r = (g - 1) div 2 pixels. A g below 1, NaN, or beyond the signed
%   32-bit range gives an empty footprint and a result of zeros: reach 0.
%   fix(D) instead would read 4.99999999 as 4, which is 5 in single.

  d = D(1);
  if ~isreal(d)
    d = real(d);
  end
  g = fix(double(single(d)));
  if g >= 1 && g < 2^31
    r = floor((g - 1) / 2);
  else
    r = 0;
  end
end
