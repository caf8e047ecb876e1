#!/usr/bin/env bash
# The parallel build: its calls beside the default build's (one thread) and
# beside the machine's ceiling, N single-thread processes side by side, in
# one run (bench/osmeric_ceiling.cpp says what each column is):
#
#   scripts/bench-parallel.sh [PROCESSES [CALLS [ROUNDS [FILTER]]]]
#
# PROCESSES defaults to the core count, CALLS (per median) to 5, ROUNDS to 3.
# It builds both presets first (linux in build/, linux-parallel in
# build-parallel/, which holds the benchmark: its own threads are the pool's).
#
#   scripts/bench-parallel.sh timeline [CALLS [FILTER]]
#
# Where one call's time goes on each thread instead: builds the
# linux-timeline preset (build-timeline/, the parallel build with its probes)
# and runs bench/osmeric_timeline.cpp, a table and a picture per case.
#
# OSMERIC_JOBS sets the builds' parallelism (default: all cores). With
# OSMERIC_BENCH_LOCK naming a file, the measurement (not the builds) runs
# under flock on it, so that benchmarks of a shared machine take turns.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${OSMERIC_JOBS:-$(nproc)}
locked() {
  if [ -n "${OSMERIC_BENCH_LOCK:-}" ]; then flock "$OSMERIC_BENCH_LOCK" "$@"; else "$@"; fi
}
header() {
  echo "commit $(git rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores:" \
       "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
  echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
}
if [ "${1:-}" = timeline ]; then
  shift
  cmake --preset linux-timeline >/dev/null
  cmake --build --preset linux-timeline -j"$jobs" >/dev/null
  header
  locked build-timeline/bench/osmeric_timeline "$@"
  exit
fi
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$jobs" --target osmeric_volumetric osmeric_planar >/dev/null
cmake --preset linux-parallel >/dev/null
cmake --build --preset linux-parallel -j"$jobs" --target osmeric_ceiling >/dev/null
header
locked build-parallel/bench/osmeric_ceiling build/Osmeric.mexa64 build/planar/Osmeric.mexa64 \
  build-parallel/Osmeric.mexa64 build-parallel/planar/Osmeric.mexa64 "$@"
