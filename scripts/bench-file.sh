#!/usr/bin/env bash
# OsmericFile beside what it cannot avoid, in one run of one octave-cli:
# a 1 GiB single volume (512 x 512 x 1024) at D = 9 with 'MemoryLimit' of
# 256 MiB, against the sum of one in-memory Osmeric call on the whole volume,
# one read of the input file and one write of the output file, all files
# in the page cache (each read once before it is timed).
#
#   scripts/bench-file.sh [BUILD_DIR [SCRATCH_DIR]]
#
# BUILD_DIR (default build) holds octave/Osmeric.oct and the functions beside
# it; the parallel build's build-parallel works too. SCRATCH_DIR (default a
# fresh folder under /dev/shm when it has room, else under build/) takes
# 3 GiB of files; it peaks at about 5 GiB of memory (the in-memory call).
set -euo pipefail
cd "$(dirname "$0")/.."
bench_gib=4
# shellcheck source=scripts/bench_file_setup.sh
source scripts/bench_file_setup.sh "$@"
rm -rf "$scratch"/out.mhd "$scratch"/out.raw "$scratch"/out.mhd.tiles
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg); files in $scratch"
octave-cli -q -H --norc --no-window-system --eval "
  addpath('$build/octave');
  s = '$scratch';
  sz = [512 512 1024];
  rand('state', 1);
  fid = fopen(fullfile(s, 'in.raw'), 'w');
  for k = 1:64:sz(3)
    fwrite(fid, single(rand(sz(1), sz(2), 64) * 3 - 1), 'single');
  end
  fclose(fid);
  fid = fopen(fullfile(s, 'in.mhd'), 'w');
  fprintf(fid, 'NDims = 3\nDimSize = 512 512 1024\nElementType = MET_FLOAT\nElementDataFile = in.raw\n');
  fclose(fid);

  % The floor: one read, one call, one write, the files warm.
  fid = fopen(fullfile(s, 'in.raw'), 'r'); V = fread(fid, Inf, 'single=>single'); fclose(fid);
  tic; fid = fopen(fullfile(s, 'in.raw'), 'r'); V = fread(fid, Inf, 'single=>single'); fclose(fid);
  readTime = toc;
  V = reshape(V, sz);
  tic; R = Osmeric(V, 9); callTime = toc;
  clear V;
  R = single(R);
  fid = fopen(fullfile(s, 'whole.raw'), 'w'); fwrite(fid, R, 'single'); fclose(fid);
  tic; fid = fopen(fullfile(s, 'whole.raw'), 'w'); fwrite(fid, R, 'single'); fclose(fid);
  writeTime = toc;
  clear R;

  tic;
  OsmericFile(fullfile(s, 'in.mhd'), 9, fullfile(s, 'out.mhd'), 'MemoryLimit', 2^28, 'Verbose', false);
  fileTime = toc;
  plan = fileread(fullfile(s, 'out.mhd.tiles', 'plan'));
  same = system(['cmp -s ' fullfile(s, 'out.raw') ' ' fullfile(s, 'whole.raw')]) == 0;
  floorTime = readTime + callTime + writeTime;
  fprintf('read %.2f s + call %.2f s + write %.2f s = %.2f s\n', readTime, callTime, writeTime, floorTime);
  fprintf('OsmericFile %.2f s: %.2f x the sum (at most 1.3 wanted); same bits as one call: %d\n', ...
          fileTime, fileTime / floorTime, same);
  fprintf('%s', plan);
  exit(~same);
"
