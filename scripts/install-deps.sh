#!/usr/bin/env bash
# Debian packages the build and the tests need, on a fresh machine (as root).
set -euo pipefail
# octave and liboctave-dev: the Octave plug-in, its tests and the demo.
# g++-mingw-w64-i686-win32, googletest (sources), wine and wine32: the 32-bit
# Windows plug-in, cross-built and tested under Wine, which needs i386.
# valgrind, clang and its runtimes: the memcheck and fuzzing stages.
packages=(cmake g++ make cimg-dev libgtest-dev libbenchmark-dev binutils octave liboctave-dev
          g++-mingw-w64-i686-win32 googletest wine wine32
          valgrind clang libclang-rt-14-dev)
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  # Another install on the same machine may hold the lock for a while.
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900)
  "${as_root[@]}" "${apt[@]}" update
  "${as_root[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
