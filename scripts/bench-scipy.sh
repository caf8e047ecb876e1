#!/usr/bin/env bash
# The whole call against scipy: times the built plug-ins (bench/osmeric_time)
# against scipy.ndimage.correlate on the same inputs, single thread, and
# prints the ratios. Installs Debian's python3-scipy with the build's
# packages. OSMERIC_JOBS sets the build's parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh bench
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${OSMERIC_JOBS:-$(nproc)}" --target osmeric_time osmeric_volumetric osmeric_planar >/dev/null
plugin_suffix=$(cd build && ls Osmeric.mex* | head -1)
# Debian's interpreter, which is the one python3-scipy installs into.
/usr/bin/python3 scripts/bench_scipy.py build/bench/osmeric_time "build/$plugin_suffix" "build/planar/$plugin_suffix"
