#!/usr/bin/env bash
# bench-windows.sh [ROUNDS [CALLS]]: the Linux, 32-bit and 64-bit Windows
# plug-ins (the last two under Wine) timed through osmeric_time on the
# kernel benchmark's volume and plane cases, alternately: each round runs
# every case once on each plug-in, each run prints the median of CALLS warm
# calls, and the script prints, per case, the median of the rounds and the
# ratios to Linux. It fails when a 64-bit case is more than 1.25 times
# Linux's, or when a result's bits differ from Linux's. Defaults: 5 rounds,
# 10 calls. Uses the trees of the test command: build, build-w32, build-w64.
# Freed buffers serve the next call on every platform (bench/heap_reuse.h),
# so that warm calls leave out the page faults of fresh memory.
# OSMERIC_JOBS sets the builds' parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
calls=${2:-10}
jobs=${OSMERIC_JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target osmeric_time >/dev/null
for preset in windows-x86 windows-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs" --target osmeric_time >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name variant rows columns pages diameter, as in bench/osmeric_bench.cpp
cases=(
  "volume/128x128x128/3 volumetric 128 128 128 3"
  "volume/128x128x128/9 volumetric 128 128 128 9"
  "volume/128x128x128/15 volumetric 128 128 128 15"
  "volume/256x256x64/9 volumetric 256 256 64 9"
  "plane/2048x2048/3 planar 2048 2048 1 3"
  "plane/2048x2048/9 planar 2048 2048 1 9"
  "plane/2048x2048/15 planar 2048 2048 1 15"
  "plane/2048x2048/31 planar 2048 2048 1 31"
)

# Uniform single-precision values in [0, 1), the same file for every plug-in.
image_of() {
  local file=$work/$1x$2x$3.f32
  [[ -f $file ]] || python3 -c '
import array, random, sys
random.seed(1)
n = int(sys.argv[1]) * int(sys.argv[2]) * int(sys.argv[3])
array.array("f", (random.random() for _ in range(n))).tofile(open(sys.argv[4], "wb"))
' "$1" "$2" "$3" "$file"
  echo "$file"
}

# platform: its timer's command, its plug-in directory and suffix
run_on() {
  local platform=$1 variant=$2 image=$3 rows=$4 columns=$5 pages=$6 diameter=$7 result=$8
  local dir timer suffix
  case $platform in
    linux) dir=build suffix=mexa64 timer=(build/bench/osmeric_time) ;;
    w32) dir=build-w32 suffix=mexw32
      timer=(cmake/wine-run.sh "$PWD/build-w32/wine-prefix" build-w32/bin/osmeric_time.exe) ;;
    w64) dir=build-w64 suffix=mexw64
      timer=(cmake/wine-run.sh "$PWD/build-w64/wine-prefix" build-w64/bin/osmeric_time.exe) ;;
  esac
  [[ $variant == planar ]] && dir=$dir/planar
  # Wine passes on the C library's text mode: the line ends in CR LF.
  "${timer[@]}" "$PWD/$dir/Osmeric.$suffix" "$image" "$rows" "$columns" "$pages" "$diameter" \
    "$calls" "$result" | tr -d '\r'
}

platforms=(linux w32 w64)
declare -A seconds
for ((round = 1; round <= rounds; ++round)); do
  for c in "${cases[@]}"; do
    read -r name variant rows columns pages diameter <<<"$c"
    image=$(image_of "$rows" "$columns" "$pages")
    for platform in "${platforms[@]}"; do
      s=$(run_on "$platform" "$variant" "$image" "$rows" "$columns" "$pages" "$diameter" \
        "$work/result.$platform")
      seconds[$name/$platform]+="$s "
    done
    for platform in w32 w64; do
      cmp -s "$work/result.linux" "$work/result.$platform" ||
        { echo "FAIL: $name: the $platform result differs from Linux's" >&2; exit 1; }
    done
  done
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print v[int(NR / 2) + 1]}'; }
printf '%-24s %10s %10s %10s %8s %8s\n' case "Linux ms" "w32 ms" "w64 ms" w32/Linux w64/Linux
slow=0
for c in "${cases[@]}"; do
  read -r name _ <<<"$c"
  linux=$(median "${seconds[$name/linux]}")
  w32=$(median "${seconds[$name/w32]}")
  w64=$(median "${seconds[$name/w64]}")
  read -r r32 r64 ok <<<"$(awk -v l="$linux" -v a="$w32" -v b="$w64" \
    'BEGIN {printf "%.2f %.2f %d", a / l, b / l, b / l <= 1.25}')"
  printf '%-24s %10.2f %10.2f %10.2f %8s %8s\n' "$name" "$(awk -v s="$linux" 'BEGIN {print s * 1000}')" \
    "$(awk -v s="$w32" 'BEGIN {print s * 1000}')" "$(awk -v s="$w64" 'BEGIN {print s * 1000}')" "$r32" "$r64"
  ((ok)) || slow=1
done
echo "($rounds rounds of $calls warm calls; Linux alone asks for huge pages for fresh images)"
((slow == 0)) || { echo "FAIL: a 64-bit case is more than 1.25 times Linux's" >&2; exit 1; }
