#!/usr/bin/env bash
# OsmericFile beside what it cannot avoid and beside dask, in one run: a
# single volume (512^3 by default) with 'MemoryLimit' 256 MiB, all files in
# the page cache (each read once before it is timed). For each D and each
# thread count, each in a process of its own:
#   - the floor: one read of the input file (fread), one in-memory Osmeric
#     call on the whole volume, one write of the output file (fwrite);
#   - the calls alone on OsmericFile's tiles (as its plan records them),
#     with no file: what the tiles' halos and calls cost;
#   - OsmericFile: its time over the largest of the three, its peak RSS and
#     the RSS it started from, its CPU share, and whether its bits are the
#     in-memory call's;
#   - dask (scripts/bench_file_dask.py): map_overlap over 128^3 chunks with
#     scipy's correlate on the threaded scheduler, the same threads.
# It ends with a table of them all.
#
#   scripts/bench-file.sh [BUILD_DIR [SCRATCH_DIR]]
#
# BUILD_DIR (default build) holds octave/Osmeric.oct and the functions beside
# it; build-parallel gives the calls all cores (both are built here). On a
# shared machine run it under the machine's benchmark lock (flock). The
# whole table takes about 5 minutes, most of it dask on one thread at
# D = 15; OSMERIC_BENCH_SIZE="256 256 256" takes well under a minute. SCRATCH_DIR (default a fresh
# folder under /dev/shm when it has room, else under build/) takes 16 bytes
# per element of files; an input already there of the right size is kept.
# The environment sets the case:
#   OSMERIC_BENCH_SIZE     "512 512 512"   the volume, first axis fastest
#   OSMERIC_BENCH_D        "9 15"
#   OSMERIC_BENCH_THREADS  "$(nproc) 1"    OSMERIC_NUM_THREADS of each run
#   OSMERIC_BENCH_LIMIT    268435456       'MemoryLimit'
#   OSMERIC_BENCH_DASK     1               0: no dask (Debian's python3-dask
#                                          and python3-scipy, /usr/bin/python3)
set -euo pipefail
cd "$(dirname "$0")/.."
read -r nx ny nz <<< "${OSMERIC_BENCH_SIZE:-512 512 512}"
cases_d=${OSMERIC_BENCH_D:-9 15}
cases_threads=${OSMERIC_BENCH_THREADS:-$(nproc) 1}
limit=${OSMERIC_BENCH_LIMIT:-268435456}
use_dask=${OSMERIC_BENCH_DASK:-1}
elements=$((nx * ny * nz))
bench_gib=$(((elements * 32 >> 30) + 1))
# shellcheck source=scripts/bench_file_setup.sh
source scripts/bench_file_setup.sh "$@"
echo "volume $nx x $ny x $nz single, 'MemoryLimit' $limit; load average before the run:" \
     "$(cut -d' ' -f1-3 /proc/loadavg); files in $scratch"

octave() {
  env OSMERIC_NUM_THREADS="$1" octave-cli -q -H --norc --no-window-system --eval \
    "addpath('$build/octave'); s = '$scratch'; sz = [$nx $ny $nz]; $2"
}

if [[ $(stat -c %s "$scratch/in.raw" 2>/dev/null || echo 0) != $((elements * 4)) ]]; then
  octave 1 "
    rand('state', 1);
    fid = fopen(fullfile(s, 'in.raw'), 'w');
    for k = 1:64:sz(3)
      fwrite(fid, single(rand(sz(1), sz(2), min(64, sz(3) - k + 1)) * 3 - 1), 'single');
    end
    fclose(fid);"
fi
printf 'NDims = 3\nDimSize = %d %d %d\nElementType = MET_FLOAT\nElementDataFile = in.raw\n' \
  "$nx" "$ny" "$nz" > "$scratch/in.mhd"

rows=()
for d in $cases_d; do
  for t in $cases_threads; do
    rm -rf "$scratch"/out.mhd "$scratch"/out.raw "$scratch"/out.mhd.tiles
    read -r file_s peak start cpu < <(octave "$t" "
      kib = @(key) sscanf(regexp(fileread('/proc/self/status'), [key ':\s*(\d+)'], 'tokens', 'once'){1}, '%d');
      Osmeric(zeros(16, 16, 16, 'single'), $d);
      atStart = kib('VmRSS');
      cpu = cputime(); tic;
      OsmericFile(fullfile(s, 'in.mhd'), $d, fullfile(s, 'out.mhd'), 'MemoryLimit', $limit, 'Verbose', false);
      fileTime = toc; cpu = cputime() - cpu;
      printf('%.3f %.0f %.0f %.0f\n', fileTime, kib('VmHWM') / 1024, atStart / 1024, 100 * cpu / fileTime);" | tail -1)
    # The floor: one read, one call, one write, the files warm; then the
    # calls of OsmericFile's tiles, alone.
    plan_tiles=$(sed -n 's/^tiles \([0-9x]*\), cores of \([0-9x]*\)$/\1 \2/p' \
                 "$scratch/out.mhd.tiles/plan")
    counts=${plan_tiles% *} cores=${plan_tiles#* }
    counts=${counts//x/ } cores=${cores//x/ }
    read -r read_s call_s write_s tiled_s < <(octave "$t" "
      fid = fopen(fullfile(s, 'in.raw'), 'r'); V = fread(fid, Inf, 'single=>single'); fclose(fid);
      tic; fid = fopen(fullfile(s, 'in.raw'), 'r'); V = fread(fid, Inf, 'single=>single'); fclose(fid);
      readTime = toc;
      V = reshape(V, sz);
      Osmeric(V(1:16, 1:16, 1:16), $d);
      tic; R = Osmeric(V, $d); callTime = toc;
      % The calls on OsmericFile's tiles with no file, as its plan records them.
      counts = [$counts]; core = [$cores]; h = floor(($d - 1) / 2); tiledTime = 0;
      for t = 0:prod(counts) - 1
        at = mod(floor(t ./ cumprod([1 counts(1:3)])), counts);
        a = max(1, at .* core + 1 - [h h h 0]); b = min([sz 1], (at + 1) .* core + [h h h 0]);
        T = V(a(1):b(1), a(2):b(2), a(3):b(3));
        tic; T = Osmeric(T, $d); tiledTime = tiledTime + toc;
      end
      clear V T;
      R = single(R);
      fid = fopen(fullfile(s, 'whole.raw'), 'w'); fwrite(fid, R, 'single'); fclose(fid);
      tic; fid = fopen(fullfile(s, 'whole.raw'), 'w'); fwrite(fid, R, 'single'); fclose(fid);
      writeTime = toc;
      printf('%.3f %.3f %.3f %.3f\n', readTime, callTime, writeTime, tiledTime);" | tail -1)

    same=0
    cmp -s "$scratch/out.raw" "$scratch/whole.raw" && same=1
    largest=$(printf '%s\n' "$read_s" "$call_s" "$write_s" | sort -g | tail -1)
    over=$(awk -v a="$file_s" -v b="$largest" 'BEGIN { printf "%.2f", a / b }')
    over_tiled=$(awk -v a="$file_s" -v b="$tiled_s" 'BEGIN { printf "%.2f", a / b }')
    echo "D = $d, $t threads: read $read_s s, call $call_s s, write $write_s s," \
         "the calls on the same tiles in memory $tiled_s s;" \
         "OsmericFile $file_s s = $over x the largest (at most 1.2 wanted)," \
         "$over_tiled x the tiles in memory, peak $peak MiB" \
         "(from $start at its start), $cpu % CPU, the bits of one call: $same"
    dask_s=- dask_peak=- dask_cpu=- ratio=-
    if [[ $use_dask == 1 ]]; then
      read -r dask_s dask_peak dask_cpu diff < <(env OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 \
        /usr/bin/python3 scripts/bench_file_dask.py "$scratch/in.raw" "$scratch/dask.raw" "$nx" "$ny" "$nz" \
        "$d" "$t" "$scratch/whole.raw")
      rm -f "$scratch/dask.raw"
      ratio=$(awk -v a="$dask_s" -v b="$file_s" 'BEGIN { printf "%.1f", a / b }')
      echo "  dask $dask_s s, peak $dask_peak MiB, $dask_cpu % CPU, largest |difference| $diff;" \
           "dask / OsmericFile $ratio"
    fi
    rows+=("| $d | $t | $read_s / $call_s / $write_s | $tiled_s | $file_s | $over | $over_tiled | $peak ($start) | $cpu % | $same | $dask_s | $dask_peak | $dask_cpu % | $ratio |")
    [[ $same == 1 ]] || { echo "OsmericFile's bits differ from one call's" >&2; exit 1; }
  done
done
echo
echo "| D | threads | read / call / write s | tiles in memory s | OsmericFile s | / largest | / tiles in memory | peak MiB (at start) | CPU | same bits | dask s | dask peak MiB | dask CPU | dask / OsmericFile |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
