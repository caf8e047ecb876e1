#!/usr/bin/env bash
# Debian packages the build and the tests need, on a fresh machine (as root).
# The Windows plug-in is cross-built with MinGW-w64 for i686 and tested under
# 32-bit Wine, which needs the i386 architecture.
set -euo pipefail
packages=(cmake g++ make cimg-dev libgtest-dev googletest libbenchmark-dev binutils
          g++-mingw-w64-i686-win32 wine wine32)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  # Another install on the same machine may hold the lock for a while.
  apt=(apt-get -o DPkg::Lock::Timeout=900)
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
