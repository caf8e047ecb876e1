#!/usr/bin/env bash
# Every test: build the plug-ins and the test host, then run the suite; then
# the same for the 32-bit Windows plug-in, cross-built and run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --no-tests=error

# Windows: a fresh Wine prefix each run, made before ctest lists the tests.
cmake --preset windows-x86
cmake --build --preset windows-x86 -j"$jobs"
rm -rf build-w32/wine-prefix build-w32/wine-prefix.lock
cmake/wine-run.sh "$PWD/build-w32/wine-prefix"
ctest --preset windows-x86 -j"$jobs"
