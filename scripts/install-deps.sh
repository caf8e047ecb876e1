#!/usr/bin/env bash
# Debian packages the build and the tests need, on a fresh machine (as root).
set -euo pipefail
# octave and liboctave-dev: the Octave plug-in, its tests and the demo.
# valgrind, clang and its runtimes: the memcheck and fuzzing stages.
packages=(cmake g++ make cimg-dev libgtest-dev libbenchmark-dev binutils octave liboctave-dev
  valgrind clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
