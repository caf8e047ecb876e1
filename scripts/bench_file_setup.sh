# Sourced by the file benchmarks (bench-file.sh, bench-slices.sh) with
# BUILD_DIR and SCRATCH_DIR as $1 and $2, and the scratch's size in GiB as
# bench_gib: sets build (default build; the Octave plug-in of build and of
# build-parallel, the linux-parallel preset's, is built here)
# and scratch (default a fresh folder under /dev/shm when it has room, else
# under build/, removed at the end), and prints the sitting's line.
build=${1:-build}
jobs=${OSMERIC_JOBS:-$(nproc)}
if [[ $build == build ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$jobs" --target osmeric_octave >/dev/null
elif [[ $build == build-parallel ]]; then
  cmake --preset linux-parallel >/dev/null
  cmake --build build-parallel -j"$jobs" --target osmeric_octave >/dev/null
fi
scratch=${2:-}
if [[ -z $scratch ]]; then
  if [[ $(df --output=avail -k /dev/shm | tail -1) -gt $((bench_gib * 1024 * 1024)) ]]; then
    scratch=$(mktemp -d /dev/shm/osmeric-bench.XXXXXX)
  else
    scratch=$(mktemp -d "$PWD/build/osmeric-bench.XXXXXX")
  fi
  trap 'rm -rf "$scratch"' EXIT
fi
mkdir -p "$scratch"
echo "commit $(git rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores:" \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), plug-in $build/octave"
