function osmericProgress(prefix, done, total, voxels, remaining, seconds)
%OSMERICPROGRESS  One progress line.
%   done of total tiles, voxels computed in seconds, remaining voxels to go.

  rate = voxels / max(seconds, eps);
  left = round(remaining / max(rate, eps));
  osmericSay('%s: %d of %d tiles done, %.3g voxels/s, %d:%02d:%02d left\n', prefix, done, total, ...
             rate, floor(left / 3600), mod(floor(left / 60), 60), mod(left, 60));
end
