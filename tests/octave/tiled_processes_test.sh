#!/usr/bin/env bash
# tiled_processes_test.sh OCTAVE_CLI PLUGIN_DIR
# OsmericFile across processes, as a cluster job or an interrupted run
# meets it: n shares started together as plain octave-cli processes; a run
# killed midway, then resumed; a run whose writes fail (the file size limit
# of its shell), which must leave no header, then resumed. Each output must
# hold the bits of one Osmeric call on the whole volume.
set -euo pipefail
octave=$1
plugins=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run() {
  "$octave" -q -H --norc --no-window-system --eval "addpath('$plugins'); $1"
}

# A uint16 volume of 48 x 40 x 60, with its expected result beside it.
run "rand('state', 3); I = uint16(randi(65535, 48, 40, 60));
     fid = fopen('$scratch/in.raw', 'w'); fwrite(fid, I, 'uint16'); fclose(fid);
     fid = fopen('$scratch/in.mhd', 'w');
     fprintf(fid, 'NDims = 3\nDimSize = 48 40 60\nElementType = MET_USHORT\nElementDataFile = in.raw\n');
     fclose(fid);
     R = single(Osmeric(I, 7));
     fid = fopen('$scratch/expected.raw', 'w'); fwrite(fid, R, 'single'); fclose(fid);"
# Tiles of 2 pages (each read with 3 pages of halo on either side): 30.
options="'MaxElements', 48 * 40 * 8"
check() {
  test -f "$scratch/$1.mhd" || { echo "$1: no header" >&2; exit 1; }
  cmp "$scratch/$1.raw" "$scratch/expected.raw" || { echo "$1: other bits" >&2; exit 1; }
  echo "$1: the bits of one call"
}

# Shares: four tasks at once, one output.
pids=()
for k in 1 2 3 4; do
  run "OsmericFile('$scratch/in.mhd', 7, '$scratch/shared.mhd', $options, 'Tiles', [$k 4]);" \
    > "$scratch/share$k.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || { cat "$scratch"/share*.log >&2; exit 1; }
done
check shared

# Killed midway: once a few of its 1260 small tiles are marked, SIGKILL,
# with nothing flushed or cleaned up.
small="'MaxElements', 48 * 7 * 7"
run "OsmericFile('$scratch/in.mhd', 7, '$scratch/killed.mhd', $small, 'Verbose', false);" \
  > "$scratch/killed.log" 2>&1 &
victim=$!
for _ in $(seq 1200); do
  done_tiles=$( (ls "$scratch/killed.mhd.tiles/done" 2>/dev/null || true) | wc -l)
  [[ $done_tiles -ge 3 ]] && break
  sleep 0.02
done
kill -KILL "$victim"
{ wait "$victim"; } 2>/dev/null || true
done_tiles=$(ls "$scratch/killed.mhd.tiles/done" | wc -l)
[[ $done_tiles -ge 3 && $done_tiles -lt 1260 ]] || { echo "killed: $done_tiles tiles done" >&2; exit 1; }
test ! -f "$scratch/killed.mhd" || { echo "killed: a header although tiles were left" >&2; exit 1; }
run "OsmericFile('$scratch/in.mhd', 7, '$scratch/killed.mhd', $small, 'Verbose', false);"
check killed

# Failed writes: the first share writes the front of the file; the second
# runs under a file size limit below its tiles (SIGXFSZ ignored, so the
# writes fail instead of killing it), must stop with an error that names
# the data file, and leave no header.
run "OsmericFile('$scratch/in.mhd', 7, '$scratch/full.mhd', $options, 'Tiles', [1 2], 'Verbose', false);"
if (trap '' XFSZ; ulimit -f 200
    run "OsmericFile('$scratch/in.mhd', 7, '$scratch/full.mhd', $options, 'Tiles', [2 2], 'Verbose', false);") \
   > "$scratch/full.log" 2>&1; then
  echo "full: the run with failing writes reported no error" >&2
  exit 1
fi
grep -q "full.raw" "$scratch/full.log" || { cat "$scratch/full.log" >&2; exit 1; }
test ! -f "$scratch/full.mhd" || { echo "full: a header after a failed write" >&2; exit 1; }
echo "full: $(grep -m1 -o 'error: .*' "$scratch/full.log")"
run "OsmericFile('$scratch/in.mhd', 7, '$scratch/full.mhd', $options, 'Verbose', false);"
check full
