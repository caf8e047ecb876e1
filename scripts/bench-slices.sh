#!/usr/bin/env bash
# OsmericFile on slices beside what it cannot avoid, in one run of one
# octave-cli: 256 uint16 slices of 1024 x 1024 (512 MiB), D = 9,
# 'MemoryLimit' 2 GiB, as uncompressed TIFF slices, as one multi-page
# BigTIFF and as 16-bit PNG slices (written by tifffile and PIL). Each form
# against the sum of one in-memory Osmeric call on the whole volume, one
# read of every slice by the reader OsmericFile uses for it (osmericTiff,
# imread) and one write of the output; all files in the page cache.
#
#   scripts/bench-slices.sh [BUILD_DIR [SCRATCH_DIR]]
#
# BUILD_DIR (default build) holds octave/Osmeric.oct and the functions
# beside it. SCRATCH_DIR (default a fresh folder under /dev/shm when it has
# room, else under build/) takes
# 2.5 GiB of files; the in-memory call peaks at about 5 GiB.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_gib=3
# shellcheck source=scripts/bench_file_setup.sh
source scripts/bench_file_setup.sh "$@"
/usr/bin/python3 - "$scratch" <<'PY'
import os, sys
import numpy as np, tifffile
from PIL import Image
s = sys.argv[1]
V = np.random.default_rng(1).integers(0, 4, (256, 1024, 1024), dtype=np.uint16)
for form in ("tif", "png"):
    os.makedirs(os.path.join(s, form))
for k in range(V.shape[0]):
    tifffile.imwrite(os.path.join(s, "tif", f"s{k}.tif"), V[k], photometric="minisblack")
    Image.fromarray(V[k]).save(os.path.join(s, "png", f"s{k}.png"), compress_level=1)
tifffile.imwrite(os.path.join(s, "stack.tif"), V, photometric="minisblack", bigtiff=True)
V.astype("<u2").tofile(os.path.join(s, "volume.raw"))
PY
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg); files in $scratch"
octave-cli -q -H --norc --no-window-system --eval "
  addpath('$build/octave');
  s = '$scratch';
  sz = [1024 1024 256];
  fid = fopen(fullfile(s, 'stack.tif')); fread(fid, Inf, 'uint8=>uint8'); fclose(fid);
  for f = {'tif', 'png'}
    for k = 0:255  % into the page cache
      fid = fopen(fullfile(s, f{1}, sprintf('s%d.%s', k, f{1}))); fread(fid, Inf, 'uint8=>uint8'); fclose(fid);
    end
  end
  fid = fopen(fullfile(s, 'volume.raw')); V = reshape(fread(fid, Inf, 'uint16=>uint16'), sz); fclose(fid);
  tic; R = Osmeric(V, 9); callTime = toc;
  clear V;
  R = single(R);
  fid = fopen(fullfile(s, 'whole.raw'), 'w'); fwrite(fid, R, 'single'); fclose(fid);
  tic; fid = fopen(fullfile(s, 'whole.raw'), 'w'); fwrite(fid, R, 'single'); fclose(fid);
  writeTime = toc;
  clear R;
  fprintf('one call %.2f s, one write %.2f s\n', callTime, writeTime);

  forms = {'TIFF slices', fullfile(s, 'tif'), 1.3; 'one BigTIFF', fullfile(s, 'stack.tif'), 1.3; ...
           'PNG slices', fullfile(s, 'png'), 1.5};
  failed = false;
  for j = 1:rows(forms)
    [name, input, wanted] = forms{j, :};
    tic;
    if j == 1
      for k = 0:255
        S = osmericTiff(fullfile(input, sprintf('s%d.tif', k)), [1 1], [1 1024], [1 1024]);
      end
    elseif j == 2
      S = osmericTiff(input, [1 256], [1 1024], [1 1024]);
    else
      for k = 0:255
        S = imread(fullfile(input, sprintf('s%d.png', k)));
      end
    end
    readTime = toc;
    clear S;
    out = fullfile(s, 'out.mhd');
    tic;
    OsmericFile(input, 9, out, 'MemoryLimit', 2^31, 'Verbose', false);
    fileTime = toc;
    same = system(['cmp -s ' fullfile(s, 'out.raw') ' ' fullfile(s, 'whole.raw')]) == 0;
    tiles = regexp(fileread(fullfile(s, 'out.mhd.tiles', 'plan')), 'tiles [^\n]*', 'match', 'once');
    floorTime = callTime + readTime + writeTime;
    fprintf('%-12s read %6.2f s, OsmericFile %6.2f s: %.2f x the sum (at most %.1f wanted), same bits: %d; %s\n', ...
            name, readTime, fileTime, fileTime / floorTime, wanted, same, tiles);
    failed = failed || ~same;
    system(['rm -rf ' out ' ' fullfile(s, 'out.raw') ' ' out '.tiles']);
  end
  exit(failed);
"
