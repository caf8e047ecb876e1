#!/usr/bin/env bash
# tiled_processes_test.sh OCTAVE_CLI OSMERIC_DIR (the plug-in's folder)
# OsmericFile across processes, as a cluster job or an interrupted run
# meets it: n shares started together as plain octave-cli processes; a run
# killed midway, then resumed; a run whose writes fail (the file size limit
# of its shell), which must leave no header, then resumed; locks left by
# killed tasks (the header lock, and the plan lock while the data file of
# a tifffile stack is made), broken at once by the next run; inputs
# written by tifffile and VTK, rewritten by them between runs, refused; the job script refusing a D that
# is no number; and, under strace, every marker after the sync of the data
# it marks. Each output must hold the bits of one Osmeric call on the whole
# volume.
set -euo pipefail
octave=$1
osmeric_dir=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run() {
  "$octave" -q -H --norc --no-window-system --eval "addpath('$osmeric_dir'); $1"
}
# start LOG CODE: run in the background, as a process of its own that a
# signal to $! reaches (a function in the background would be a subshell).
start() {
  "$octave" -q -H --norc --no-window-system --eval "addpath('$osmeric_dir'); $2" > "$1" 2>&1 &
}

# A uint16 volume of 48 x 40 x 60, with its expected result beside it.
run "rand('state', 3); I = uint16(randi(65535, 48, 40, 60));
     fid = fopen('$scratch/in.raw', 'w'); fwrite(fid, I, 'uint16'); fclose(fid);
     fid = fopen('$scratch/in.mhd', 'w');
     fprintf(fid, 'NDims = 3\nDimSize = 48 40 60\nElementType = MET_USHORT\nElementDataFile = in.raw\n');
     fclose(fid);
     R = single(Osmeric(I, 7));
     fid = fopen('$scratch/expected.raw', 'w'); fwrite(fid, R, 'single'); fclose(fid);"
# Tiles of whole rows, cut along the columns and the pages (the plan's
# blocks, 1 x 3 x 6): each read with 3 of halo on either side.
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
start "$scratch/killed.log" "OsmericFile('$scratch/in.mhd', 7, '$scratch/killed.mhd', $small, 'Verbose', false);"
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

# Every lock is gone after a run; a header removed after a complete run is
# written again at once.
test ! -e "$scratch/shared.mhd.tiles/header.lock" || { echo "shared: header.lock left" >&2; exit 1; }
test ! -e "$scratch/shared.mhd.tiles/plan.lock" || { echo "shared: plan.lock left" >&2; exit 1; }

# A lock whose owner was killed (SIGKILL, so nothing released it) is broken
# at once by the next run on this machine. First the header lock, held by
# a process killed while it held it.
rm "$scratch/shared.mhd"
"$octave" -q -H --norc --no-window-system --eval "
  warning('off', 'Octave:private-function'); addpath('$osmeric_dir/private');
  lock = osmericLock('try', '$scratch/shared.mhd.tiles/header.lock');
  assert(~isempty(lock)); disp('taken'); fflush(stdout); pause(600);" > "$scratch/holder.log" 2>&1 &
holder=$!
for _ in $(seq 600); do grep -q taken "$scratch/holder.log" && break; sleep 0.05; done
kill -KILL "$holder"
{ wait "$holder"; } 2>/dev/null || true
SECONDS=0
timeout 60 "$octave" -q -H --norc --no-window-system --eval "addpath('$osmeric_dir');
  OsmericFile('$scratch/in.mhd', 7, '$scratch/shared.mhd', $options, 'Verbose', false);" \
  > "$scratch/relock.log" 2>&1 || { cat "$scratch/relock.log" >&2; exit 1; }
grep -q "header.lock: broken, since its owner is no longer running" "$scratch/relock.log" ||
  { cat "$scratch/relock.log" >&2; exit 1; }
((SECONDS < 30)) || { echo "header lock: broken only after $SECONDS s" >&2; exit 1; }
check shared

# third_party WRITER PATH SEED: a volume written by another tool, as users'
# volumes are: "vtk", VTK's vtkMetaImageWriter (PATH.mhd and its .raw,
# uint16, 48 x 40 x 60); "tifffile", one multi-page BigTIFF (uint8, 200
# pages of 400 x 400); each with numpy's array beside it (PATH.bytes, the
# first axis fastest: the order OsmericFile gives the volume).
third_party() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
import numpy as np
writer, path, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = np.random.default_rng(seed)
if writer == "vtk":
    import vtk
    from vtk.util import numpy_support
    values = rng.integers(0, 65536, size=(60, 40, 48), dtype=np.uint16)
    image = vtk.vtkImageData()
    image.SetDimensions(48, 40, 60)
    image.GetPointData().SetScalars(
        numpy_support.numpy_to_vtk(values.ravel(), deep=True, array_type=vtk.VTK_UNSIGNED_SHORT))
    writer = vtk.vtkMetaImageWriter()
    writer.SetFileName(path)
    writer.SetRAWFileName(path[:-len(".mhd")] + ".raw")
    writer.SetCompression(False)
    writer.SetInputData(image)
    writer.Write()
else:
    import tifffile
    values = rng.integers(0, 256, size=(200, 400, 400), dtype=np.uint8)
    tifffile.imwrite(path, values, photometric="minisblack", bigtiff=True)
values.tofile(path + ".bytes")
PY
}

# The plan lock, held by the first task while it makes the data file:
# killed then, it leaves the lock and its partial file inside; the next
# run breaks the lock, removes the partial file, and completes with the
# bits of one call on numpy's reading of the stack. Both ways of making
# the file are killed: without osmericBlocks the zeros are written in
# Octave; with it the file takes its size at once, so its first block
# reservation is held 5 s under strace to give the moment to kill it.
third_party tifffile "$scratch/stack.tif" 1
bigcall="OsmericFile('$scratch/stack.tif', 3, '$scratch/zeros.mhd', 'OutputType', 'double', 'Verbose', false);"
slow_dir="$scratch/without_blocks"
mkdir "$slow_dir"
for entry in "$osmeric_dir"/*; do
  [[ $(basename "$entry") == osmericBlocks.* ]] || ln -s "$entry" "$slow_dir/"
done
# zero_fill_killed LABEL DIR [WRAPPER...]: the task on the functions of
# DIR, started through WRAPPER (whose child is then the task), killed.
zero_fill_killed() {
  local label=$1 dir=$2
  shift 2
  rm -rf "$scratch"/zeros.*
  "$@" "$octave" -q -H --norc --no-window-system --eval "addpath('$dir'); $bigcall" \
    > "$scratch/zeros.log" 2>&1 &
  local launcher=$! victim=$! partial=
  for _ in $(seq 2000); do
    partial=$(ls "$scratch"/zeros.mhd.tiles/plan.lock/.zeros.raw.* 2>/dev/null || true)
    [[ -n $partial ]] && break
    sleep 0.005
  done
  if (($#)); then
    victim=$(cat /proc/"$launcher"/task/*/children 2>/dev/null | awk '{ print $1; exit }')
  fi
  kill -KILL "$victim" 2>/dev/null || true
  { wait "$launcher"; } 2>/dev/null || true
  [[ -n $partial && -e $partial ]] ||
    { echo "$label: not killed while it made the data file" >&2; cat "$scratch/zeros.log" >&2; exit 1; }
  SECONDS=0
  timeout 120 "$octave" -q -H --norc --no-window-system --eval "addpath('$osmeric_dir'); $bigcall
    fid = fopen('$scratch/stack.tif.bytes'); I = reshape(fread(fid, Inf, 'uint8=>uint8'), 400, 400, 200); fclose(fid);
    fid = fopen('$scratch/zeros.raw'); R = reshape(fread(fid, Inf, 'double'), 400, 400, 200); fclose(fid);
    assert(isequal(R, Osmeric(I, 3)), 'zeros: other bits');" > "$scratch/zeros2.log" 2>&1 ||
    { cat "$scratch/zeros2.log" >&2; exit 1; }
  grep -q "plan.lock: broken, since its owner is no longer running" "$scratch/zeros2.log" ||
    { cat "$scratch/zeros2.log" >&2; exit 1; }
  test ! -e "$partial" || { echo "$label: the killed task's partial file is left" >&2; exit 1; }
  echo "$label: the lock of a killed task broken at once ($SECONDS s in all), the bits of one call"
}
zero_fill_killed "zeros in Octave" "$slow_dir"
zero_fill_killed "reserved by osmericBlocks" "$osmeric_dir" \
  strace -f -qq -o /dev/null -e trace=fallocate -e inject=fallocate:delay_enter=5000000:when=1
rm -rf "$slow_dir"

# The stack rewritten by its writer (the same shape, other values) after
# the output was complete: the next run stops on the plan, names the
# stack, and leaves the output as it was.
cp "$scratch/zeros.raw" "$scratch/zeros.before"
third_party tifffile "$scratch/stack.tif" 2
if run "$bigcall" > "$scratch/rewritten.log" 2>&1; then
  echo "rewritten stack: the run reported no error" >&2
  exit 1
fi
grep -q "Osmeric:planMismatch\|differs from the one the output was started with" "$scratch/rewritten.log" &&
  grep -q "this run: file .*stack.tif" "$scratch/rewritten.log" || { cat "$scratch/rewritten.log" >&2; exit 1; }
cmp "$scratch/zeros.raw" "$scratch/zeros.before"
echo "rewritten stack: refused, the output as it was"
rm -rf "$scratch"/stack.* "$scratch"/zeros.*

# A MetaImage written by VTK, half of its output done, then written again
# by VTK with other values: the resume stops on the plan, names the data
# file, and no tile is added.
third_party vtk "$scratch/vtk.mhd" 1
vtkcall="OsmericFile('$scratch/vtk.mhd', 7, '$scratch/fromvtk.mhd', $options, 'Verbose', false"
run "$vtkcall, 'Tiles', [1 2]);"
done_before=$(ls "$scratch/fromvtk.mhd.tiles/done" | wc -l)
third_party vtk "$scratch/vtk.mhd" 2
if run "$vtkcall);" > "$scratch/fromvtk.log" 2>&1; then
  echo "VTK input rewritten: the resume reported no error" >&2
  exit 1
fi
grep -q "vtk.raw" "$scratch/fromvtk.log" || { cat "$scratch/fromvtk.log" >&2; exit 1; }
[[ $(ls "$scratch/fromvtk.mhd.tiles/done" | wc -l) -eq $done_before && ! -e $scratch/fromvtk.mhd ]] ||
  { echo "VTK input rewritten: tiles added or a header written" >&2; exit 1; }
echo "VTK input rewritten: the resume refused, no tile added"
# Started again on VTK's new file: its blocks give the bits of one call on
# numpy's reading of it.
rm -rf "$scratch"/fromvtk.*
run "$vtkcall);
     fid = fopen('$scratch/vtk.mhd.bytes'); I = reshape(fread(fid, Inf, 'uint16=>uint16'), 48, 40, 60); fclose(fid);
     fid = fopen('$scratch/fromvtk.raw'); R = reshape(fread(fid, Inf, 'single=>single'), 48, 40, 60); fclose(fid);
     assert(isequal(R, single(Osmeric(I, 7))), 'VTK: other bits');"
grep -q "^tiles 1x3x6x1," "$scratch/fromvtk.mhd.tiles/plan" ||
  { grep tiles "$scratch"/fromvtk.mhd.tiles/plan* >&2; echo "VTK: not cut into blocks" >&2; exit 1; }
echo "VTK input started again: blocks of whole rows, the bits of one call"

# VTK's file under an output whose plan records slabs of pages (as every
# MetaImage was cut before blocks; its markers are the slabs'): the resume
# goes on with the slabs, 30 of them, and gives the bits of one call on
# numpy's reading. VTK's file then written again: the next run stops on the
# plan, names the data file, and leaves the output as it was.
rm -rf "$scratch"/fromvtk.*
run "$vtkcall, 'Tiles', [1 2]);"
plan="$scratch/fromvtk.mhd.tiles/plan"
sed -i 's/^tiles 1x3x6x1, cores of .*/tiles 1x1x30x1, cores of 48x40x2x1/' "$plan"
grep -q "^tiles 1x1x30x1," "$plan" || { cat "$plan" >&2; echo "slabs: plan not recorded" >&2; exit 1; }
rm -f "$scratch"/fromvtk.mhd.tiles/done/tile-*
run "$vtkcall);
     fid = fopen('$scratch/vtk.mhd.bytes'); I = reshape(fread(fid, Inf, 'uint16=>uint16'), 48, 40, 60); fclose(fid);
     fid = fopen('$scratch/fromvtk.raw'); R = reshape(fread(fid, Inf, 'single=>single'), 48, 40, 60); fclose(fid);
     assert(isequal(R, single(Osmeric(I, 7))), 'VTK in slabs: other bits');"
grep -q "^tiles 1x1x30x1," "$plan" && [[ $(ls "$scratch/fromvtk.mhd.tiles/done" | wc -l) -eq 30 ]] ||
  { echo "VTK in slabs: not resumed with the recorded slabs" >&2; exit 1; }
cp "$scratch/fromvtk.raw" "$scratch/fromvtk.before"
third_party vtk "$scratch/vtk.mhd" 3
if run "$vtkcall);" > "$scratch/fromvtk.log" 2>&1; then
  echo "VTK in slabs, input rewritten: the run reported no error" >&2
  exit 1
fi
grep -q "Osmeric:planMismatch\|differs from the one the output was started with" "$scratch/fromvtk.log" &&
  grep -q "vtk.raw" "$scratch/fromvtk.log" || { cat "$scratch/fromvtk.log" >&2; exit 1; }
cmp "$scratch/fromvtk.raw" "$scratch/fromvtk.before"
grep -q "^tiles 1x1x30x1," "$plan" || { echo "VTK in slabs: the plan was rewritten" >&2; exit 1; }
echo "VTK input in slabs: resumed with them, the bits of one call; rewritten, refused, the output as it was"

# A start that fails (here the data file of zeros meets the file size
# limit) leaves nothing that the next run trips over.
if (trap '' XFSZ; ulimit -f 200
    run "OsmericFile('$scratch/in.mhd', 7, '$scratch/nostart.mhd', 'Verbose', false);") \
   > "$scratch/nostart.log" 2>&1; then
  echo "nostart: the start with failing writes reported no error" >&2
  exit 1
fi
test -z "$(ls -A "$scratch" | grep nostart | grep -v '^nostart\.log$')" ||
  { ls -la "$scratch" >&2; echo "nostart: a failed start left files" >&2; exit 1; }
run "OsmericFile('$scratch/in.mhd', 7, '$scratch/nostart.mhd', $options, 'Verbose', false);"
check nostart

# The job script checks D before any work: "nine" is no diameter.
if SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=1 SLURM_ARRAY_TASK_COUNT=1 \
   OSMERIC_PATH=$osmeric_dir PATH="$(dirname "$octave"):$PATH" \
   bash "$repo/scripts/osmeric-slurm.sbatch" "$scratch/in.mhd" nine "$scratch/nine.mhd" \
   > "$scratch/job.log" 2>&1; then
  echo "job script: D = nine ran" >&2
  exit 1
fi
grep -q "D must be a finite number, not 'nine'" "$scratch/job.log" || { cat "$scratch/job.log" >&2; exit 1; }
test -z "$(ls -d "$scratch"/nine.* 2>/dev/null)" || { echo "job script: D = nine left files" >&2; exit 1; }
echo "job script: D = nine refused before any work"

# Durable before marked, under strace: the data are synced after the last
# tile written and before its marker is made; each marker's folder is
# synced before the next tile is written; the plan and the header are
# synced before they are renamed into place, and their folder after. With
# osmericBlocks beside the plug-in, no process is started for a sync or a
# file's facts: the syncs are its own system calls.
blocks=0
compgen -G "$osmeric_dir/osmericBlocks.*" > /dev/null && blocks=1
strace -f -y -qq -e trace=fdatasync,fsync,rename,renameat2,openat,link,linkat,execve -o "$scratch/trace" \
  "$octave" -q -H --norc --no-window-system --eval "addpath('$osmeric_dir');
  OsmericFile('$scratch/in.mhd', 7, '$scratch/traced.mhd', $options, 'Verbose', false);"
cmp "$scratch/traced.raw" "$scratch/expected.raw"
# As many markers as the plan has tiles.
tiles=$(sed -n 's/^tiles \([0-9]*\)x\([0-9]*\)x\([0-9]*\)x\([0-9]*\),.*/\1 * \2 * \3 * \4/p' \
          "$scratch/traced.mhd.tiles/plan")
tiles=$((tiles))
[[ $tiles -gt 1 ]] || { echo "strace: the plan has $tiles tiles, not several" >&2; exit 1; }
awk -v tiles="$tiles" -v blocks="$blocks" '
  function fail(why) { print "strace: " why " (line " NR ": " $0 ")" > "/dev/stderr"; bad = 1; exit 1 }
  /execve\("[^"]*\/(sync|stat|ln)"/ { if (blocks) fail("a process started beside osmericBlocks") }
  /openat\(.*traced\.raw", O_RDWR/ { if (folder_due) fail("tile written before the last marker was synced"); written = 1; synced = 0 }
  /fdatasync\(.*traced\.raw>\)/ { synced = 1 }
  /openat\(.*traced\.mhd\.tiles\/done\/tile-[0-9]+", O_WRONLY\|O_CREAT/ {
    if (!written || !synced) fail("a marker before its data were synced"); markers++; folder_due = 1 }
  /fsync\(.*traced\.mhd\.tiles\/done>\)/ { folder_due = 0 }
  /fdatasync\(.*\/\.traced\.mhd\.[^>]*>\)/ { header_synced = 1 }
  /fdatasync\(.*\/\.plan\.[^>]*>\)/ { plan_synced = 1 }
  /rename\(.*", ".*traced\.mhd\.tiles\/plan"\)/ { if (!plan_synced) fail("the plan renamed before it was synced"); plan_due = 1 }
  /fsync\(.*traced\.mhd\.tiles>\)/ { plan_due = 0 }
  /rename\(.*", ".*\/traced\.mhd"\)/ { if (!header_synced) fail("the header renamed before it was synced"); header_due = 1 }
  /fsync\([0-9]+<[^>]*>\)/ { if (header_due && $0 !~ /tiles/) header_due = 0 }
  END { if (bad) exit 1
        if (markers != tiles) { print "strace: " markers " markers of " tiles > "/dev/stderr"; exit 1 }
        if (folder_due || plan_due || header_due) { print "strace: a folder not synced at the end" > "/dev/stderr"; exit 1 } }
' "$scratch/trace"
echo "strace: $tiles markers, each after its data were synced; plan and header synced, then renamed"
