function tiles = osmericShare(total, share)
%OSMERICSHARE  The tiles of task k of n: the k-th of n runs of consecutive tiles.
%   share = [k n]. The runs differ in length by one at most; task k takes
%   tiles floor((k-1)*total/n)+1 to floor(k*total/n), so a task with k > total
%   may have none.

  k = share(1);
  n = share(2);
  tiles = floor((k - 1) * total / n) + 1:floor(k * total / n);
end
