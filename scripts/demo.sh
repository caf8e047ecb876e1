#!/usr/bin/env bash
# The main job on the bundled example: build, then call the plug-in through
# the test host on a generated volume.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
./build/tools/osmeric_demo
