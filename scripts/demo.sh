#!/usr/bin/env bash
# The main job on the bundled example, in GNU Octave: install what is
# missing, build, then run Osmeric on a generated noisy sphere mask. The
# middle slice of the input beside the same slice of the term is written to
# build/demo-slice.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
octave-cli -q -H --norc --no-window-system tools/osmeric_demo.m build/octave build/demo-slice.png
