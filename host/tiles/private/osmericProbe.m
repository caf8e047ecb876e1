function [accepted, planar] = osmericProbe(D)
%OSMERICPROBE  Whether the plug-in on the path accepts D, and its variant.
%   [accepted, planar] = osmericProbe(D) calls the plug-in once on a
%   1x1x2x2 image: a D it refuses (no readable element, a diameter from
%   46341 on) raises its error there, and accepted is false. The result's
%   shape tells the variant: 4-D from the volumetric plug-in, 3-D (the
%   first page of each channel) from the planar one.

  try
    P = Osmeric(zeros(1, 1, 2, 2), D);
  catch
    accepted = false;
    planar = false;
    return;
  end
  accepted = true;
  planar = ndims(P) == 3;
end
