#!/usr/bin/env bash
# Opt-in: a volume of more than 2^32 elements through OsmericFile within its
# 'MemoryLimit', checked at sampled voxels against direct Osmeric calls.
#
#   scripts/big-volume-check.sh [BUILD_DIR [SCRATCH_DIR]]
#
# The input is a uint8 MetaImage of 2048 x 2048 x 1030 (4.3e9 elements,
# 4.3 GB; 2^32 would be 2048 x 2048 x 1024), the output MET_FLOAT (17.3 GB):
# SCRATCH_DIR (default build/big-volume) needs 22 GB free. D = 5 with a
# 'MemoryLimit' of 1 GiB; the peak resident memory of the process is shown
# beside it. Then, for sampled voxels (random ones, every corner and face,
# and both sides of every seam between tiles), the box of the footprint's
# reach around the voxel (clipped at the true borders, like a tile) is read
# from the input and given to Osmeric: the voxel's value must be the
# output's, to the bit. BUILD_DIR defaults to build (octave/Osmeric.oct and
# the functions beside it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=${2:-$PWD/build/big-volume}
mkdir -p "$scratch"
need_kib=$((22 * 1000 * 1000 * 1000 / 1024))
avail_kib=$(df --output=avail -k "$scratch" | tail -1)
if [[ $avail_kib -lt $need_kib ]]; then
  echo "big-volume-check: $scratch has $((avail_kib / 1024 / 1024)) GiB free, 21 GiB are needed" >&2
  exit 1
fi
octave="octave-cli -q -H --norc --no-window-system"
echo "commit $(git rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores:" \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), plug-in $build/octave"

if [[ ! -f $scratch/in.mhd ]]; then
  $octave --eval "
    fid = fopen('$scratch/in.raw', 'w');
    rand('state', 7);
    for k = 1:10:1030
      fwrite(fid, uint8(floor(rand(2048, 2048, min(10, 1031 - k)) * 256)), 'uint8');
    end
    fclose(fid);
    fid = fopen('$scratch/in.mhd', 'w');
    fprintf(fid, 'NDims = 3\nDimSize = 2048 2048 1030\nElementType = MET_UCHAR\nElementDataFile = in.raw\n');
    fclose(fid);"
fi
rm -rf "$scratch"/out.mhd "$scratch"/out.raw "$scratch"/out.mhd.tiles

SECONDS=0
$octave --eval "
  addpath('$build/octave');
  OsmericFile('$scratch/in.mhd', 5, '$scratch/out.mhd', 'MemoryLimit', 2^30);
  status = fileread('/proc/self/status');
  peak = sscanf(regexp(status, 'VmHWM:\s*(\d+)', 'tokens', 'once'){1}, '%d') * 1024;
  printf('peak resident memory %.0f MiB, MemoryLimit 1024 MiB\n', peak / 2^20);" \
  | grep -v ' tiles done, ' || true
echo "OsmericFile: ${SECONDS} s"
test -f "$scratch/out.mhd"

$octave --eval "
  addpath('$build/octave');
  N = [2048 2048 1030];
  r = 2;
  plan = fileread('$scratch/out.mhd.tiles/plan');
  printf('%s', plan);
  core = sscanf(regexp(plan, 'cores of (\S+)', 'tokens', 'once'){1}, '%dx%dx%dx%d')';
  rand('state', 11);
  samples = [ceil(rand(200, 3) .* N)];
  corners = [1 1 1; N];
  for a = 1:3
    for b = [1, N(a)]
      face = ceil(rand(10, 3) .* N);
      face(:, a) = b;
      corners = [corners; face];
    end
  end
  seams = [];
  for a = 1:3
    for s = core(a):core(a):N(a) - 1
      for side = [s, s + 1]
        v = ceil(rand(3, 3) .* N);
        v(:, a) = side;
        seams = [seams; v];
      end
    end
  end
  samples = [samples; corners; seams];
  in = fopen('$scratch/in.raw', 'r');
  out = fopen('$scratch/out.raw', 'r', 'ieee-le');
  bad = 0;
  for k = 1:rows(samples)
    v = samples(k, :);
    first = max(1, v - r);
    last = min(N, v + r);
    box = zeros(last - first + 1, 'uint8');
    for z = first(3):last(3)
      for y = first(2):last(2)
        fseek(in, (first(1) - 1) + N(1) * ((y - 1) + N(2) * (z - 1)), 'bof');
        box(:, y - first(2) + 1, z - first(3) + 1) = fread(in, last(1) - first(1) + 1, 'uint8=>uint8');
      end
    end
    R = Osmeric(box, 5);
    p = v - first + 1;
    expected = single(R(p(1), p(2), p(3)));
    fseek(out, 4 * ((v(1) - 1) + N(1) * ((v(2) - 1) + N(2) * (v(3) - 1))), 'bof');
    observed = fread(out, 1, 'single=>single');
    if typecast(observed, 'uint32') ~= typecast(expected, 'uint32')
      bad = bad + 1;
      printf('voxel [%d %d %d]: %.9g in the output, %.9g from Osmeric\n', v, observed, expected);
    end
  end
  fclose(in);
  fclose(out);
  printf('%d voxels checked (%d random, %d on corners and faces, %d beside seams): %d differ\n', ...
         rows(samples), 200, rows(corners), rows(seams), bad);
  exit(bad > 0);"
