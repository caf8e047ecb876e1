#!/usr/bin/env bash
# Huge-page advice on fresh memory, in two states of the system's memory, in
# one run (Linux, as root for the second):
#
#   scripts/bench-huge-pages.sh [REPETITIONS [PLUGIN...]]
#
# First as the memory is, then with the page cache filled by reading a
# sparse file as large as the memory, so that free memory is scattered
# between cached pages. In each state: `osmeric_call_bench pages` (the call
# through the test host, beside the call of each other volumetric PLUGIN,
# such as a build of another commit, and every buffer the plug-in advises,
# with and without advice), and three Octave sessions of two calls on 256^3
# single, g = 3, of this build and of each other PLUGIN's build that has an
# Octave plug-in (the first call of a session meets memory the process never
# had).
# The file is removed and the page cache dropped at the end. The default
# build's plug-in in build/; with OSMERIC_PARALLEL=1 the parallel build's in
# build-parallel/.
# OSMERIC_JOBS sets the builds' parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-5}
shift $(($# ? 1 : 0))
jobs=${OSMERIC_JOBS:-$(nproc)}
if [ "${OSMERIC_PARALLEL:-0}" = 1 ]; then
  build=build-parallel
  cmake --preset linux-parallel >/dev/null
else
  build=build
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$jobs" --target osmeric_call_bench osmeric_volumetric osmeric_octave \
  >/dev/null
filler=$build/bench/page-cache-filler
trap 'rm -f "$filler"' EXIT
echo "$build, commit $(git rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores:" \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')," \
     "$(($(awk '/^MemTotal:/ {print $2}' /proc/meminfo) / 1048576)) GiB"
echo "transparent huge pages: enabled $(cat /sys/kernel/mm/transparent_hugepage/enabled)," \
     "defrag $(cat /sys/kernel/mm/transparent_hugepage/defrag)"

# Octave sessions of this build and of each other PLUGIN's build (its
# octave/ beside it), taking turns: a session's first call meets memory the
# process never had.
octave_dirs=("$build/octave")
for plugin in "$@"; do
  if [ -f "$(dirname "$plugin")/octave/Osmeric.oct" ]; then octave_dirs+=("$(dirname "$plugin")/octave"); fi
done
octave_sessions() {
  local session dir k
  for session in 1 2 3; do
    for ((k = 0; k < ${#octave_dirs[@]}; ++k)); do
      dir=${octave_dirs[$(((session + k) % ${#octave_dirs[@]}))]}
      octave-cli --no-gui --norc --no-history --eval "
        addpath('$dir'); I = single(rand(256, 256, 256));
        tic; R = Osmeric(I, 3); first = toc; clear R;
        tic; R = Osmeric(I, 3); second = toc;
        printf('  Octave session %d, 256^3, g = 3, %s: first call %.3f s, second %.3f s\\n', $session, '$dir', first, second);"
    done
  done
}

state() {
  local name=$1
  shift
  echo "== $name: $(awk '/^(MemFree|Cached):/ {printf "%s %d MiB ", $1, $2 / 1024}' /proc/meminfo)," \
       "free huge pages $(awk '{for (i = 14; i <= NF; ++i) n += $i * 2 ^ (i - 14)} END {print n}' \
                          /proc/buddyinfo)," \
       "load $(cut -d' ' -f1-3 /proc/loadavg)"
  "$build/bench/osmeric_call_bench" pages "$repetitions" "$@"
  octave_sessions
}

state "memory as it is" "$@"
truncate -s "$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)K" "$filler"
cat "$filler" >/dev/null
state "page cache full" "$@"
rm -f "$filler"
if [ -w /proc/sys/vm/drop_caches ]; then sync && echo 1 >/proc/sys/vm/drop_caches; fi
