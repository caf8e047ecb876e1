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
# OSMERIC_JOBS sets the builds' parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${OSMERIC_JOBS:-$(nproc)}
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$jobs" --target osmeric_volumetric osmeric_planar >/dev/null
cmake --preset linux-parallel >/dev/null
cmake --build --preset linux-parallel -j"$jobs" --target osmeric_ceiling >/dev/null
echo "commit $(git rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores:" \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
build-parallel/bench/osmeric_ceiling build/Osmeric.mexa64 build/planar/Osmeric.mexa64 \
  build-parallel/Osmeric.mexa64 build-parallel/planar/Osmeric.mexa64 "$@"
