function last = osmericProgress(prefix, done, total, voxels, remaining, seconds, last)
%OSMERICPROGRESS  A progress line, at most about one a second, and the last.
%   last = osmericProgress(prefix, done, total, voxels, remaining, seconds,
%   last): done of total tiles, voxels computed in seconds, remaining
%   voxels to go; last is the time of the line before (-Inf at first), and
%   what is returned for the next call.

  if done < total && seconds - last < 1
    return;
  end
  last = seconds;
  rate = voxels / max(seconds, eps);
  left = round(remaining / max(rate, eps));
  osmericSay('%s: %d of %d tiles done, %.3g voxels/s, %d:%02d:%02d left\n', prefix, done, total, ...
             rate, floor(left / 3600), mod(floor(left / 60), 60), mod(left, 60));
end
