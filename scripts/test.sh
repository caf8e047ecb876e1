#!/usr/bin/env bash
# Every test, in ten build directories, ten stages:
#   build       Release: unit and end-to-end tests, the fuzz corpus replay,
#               and the end-to-end tests once more under valgrind's memcheck;
#   build-w32   the 32-bit Windows plug-in, and
#   build-w64   the 64-bit one, each cross-built with MinGW-w64 and tested
#               under Wine in a prefix of its own (one stage: both trees are
#               built, then their prefixes made, then their tests run);
#   build-asan  Debug, everything under AddressSanitizer and UBSan (GCC);
#   build-parallel  the parallel build, Release: its own threads and the
#               address space they leave, with glibc's allocator; then its
#               Octave plug-in in a SLURM job array on a cluster of this
#               machine alone (scripts/slurm-check.sh, as root), and that
#               check stopped by SIGTERM midway (tests/slurm_stop_test.sh);
#   build-tsan  the parallel build under ThreadSanitizer (GCC), without the
#               tests that cap the address space (the runtime's shadow alone
#               passes any cap that leaves room for the images);
#   build-fuzz  clang and libFuzzer: a bounded run from the seed corpus;
#   build-maci64  the macOS plug-ins, cross-built with clang and ld64.lld
#   build-maca64  (Intel, Apple silicon), each read with llvm-objdump
#               (tests/check_macos_plugin_binary.sh): no Mac runs them here;
#   build-arm64 arm64 Linux, cross-built with GCC: the NEON kernels' and the
#               plug-ins' tests under qemu-aarch64;
#   (archives)  scripts/release.sh twice, in two temporary folders: the same
#               bytes; each archive unpacked outside the tree, the plug-ins
#               checked and run (known_sums_check of build/ and, under Wine,
#               of build-w32/ and build-w64/), the Octave package installed
#               into a private prefix (tests/release_test.sh).
# OSMERIC_JOBS sets the parallelism (default: all cores); OSMERIC_FUZZ_SECONDS
# the length of the fuzzing run (default 60). OSMERIC_STAGES, a list of stage
# names (release windows asan parallel slurm tsan fuzz macos arm64 archives), runs
# only those.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=${OSMERIC_JOBS:-$(nproc)}
fuzz_seconds=${OSMERIC_FUZZ_SECONDS:-60}
stages=" ${OSMERIC_STAGES:-release windows asan parallel slurm tsan fuzz macos arm64 archives} "

# stage NAME TITLE FUNCTION: runs FUNCTION under its title and gives its time.
stage() {
  [[ $stages == *" $1 "* ]] || return 0
  echo "== $2"
  SECONDS=0
  "$3"
  echo "== $1 stage: ${SECONDS} s"
}

# configure_build_test PRESET: the usual three steps of a preset.
configure_build_test() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j"$jobs"
  ctest --preset "$1" -j"$jobs"
}

release() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j"$jobs"
  # build/ has memcheck entries only where valgrind is found (the demo shares
  # build/ without it); this command installs it and runs them.
  if ! ctest --test-dir build -N -L memcheck | grep -q '^Total Tests: [1-9]'; then
    echo "build/ has no memcheck entries: is valgrind installed?" >&2
    exit 1
  fi
  ctest --test-dir build --output-on-failure -j"$jobs" --no-tests=error
}

slurm() {
  cmake --preset linux-parallel
  cmake --build --preset octave-parallel -j"$jobs"
  scripts/slurm-check.sh build-parallel/octave
  tests/slurm_stop_test.sh build-parallel/octave
}

windows() {
  local tree preset
  for preset in windows-x86 windows-x64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j"$jobs"
  done
  # A fresh Wine prefix each run, made before ctest lists the tests.
  for tree in build-w32 build-w64; do
    rm -rf "$tree/wine-prefix" "$tree/wine-prefix.lock"
    cmake/wine-run.sh "$PWD/$tree/wine-prefix"
  done
  for preset in windows-x86 windows-x64; do
    ctest --preset "$preset" -j"$jobs"
  done
}

asan() { configure_build_test asan; }
parallel() {
  cmake --preset linux-parallel
  cmake --build --preset linux-parallel -j"$jobs"
  # memcheck is the Release stage's: under valgrind the threads run one at a time.
  ctest --preset linux-parallel -j"$jobs" -LE memcheck
}
tsan() { configure_build_test tsan; }

# The test host's known_sums_check of each tree runs the unpacked plug-ins;
# the Windows trees' Wine prefixes are made on first use.
archives() {
  local preset
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j"$jobs" --target known_sums_check
  for preset in windows-x86 windows-x64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j"$jobs" --target known_sums_check
  done
  tests/release_test.sh build build-w32 build-w64 "$jobs"
}

fuzz() {
  cmake --preset fuzz -DOSMERIC_FUZZ_SECONDS="$fuzz_seconds"
  cmake --build --preset fuzz -j"$jobs"
  ctest --preset fuzz
}

macos() {
  local preset tree
  bash scripts/install-deps.sh macos
  for preset in macos-x64 macos-arm64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j"$jobs"
  done
  for tree in build-maci64/Osmeric.mexmaci64 build-maca64/Osmeric.mexmaca64; do
    tests/check_macos_plugin_binary.sh llvm-objdump "$tree"
  done
  tests/macos_checker_refusals.sh llvm-objdump build-maci64/Osmeric.mexmaci64 \
    build-maca64/Osmeric.mexmaca64 build-maci64/CMakeFiles/osmeric_planar.dir/host/Osmeric.cpp.o
}

# The five executables the emulator runs as they would on arm64 (the others
# read address-space caps, VmSize or thread counts, which emulation distorts;
# so does the huge-page test that reads the address space).
arm64() {
  local test
  cmake --preset linux-arm64
  cmake --build --preset linux-arm64 -j"$jobs"
  tests/check_neon_row_kernels.sh llvm-objdump build-arm64/tests/fast_kernel_tests
  for test in term_tests fast_kernel_tests transpose_tests plugin_tests plugin_failure_tests; do
    echo "-- $test under qemu-aarch64"
    (cd build-arm64/tests && qemu-aarch64 -L /usr/aarch64-linux-gnu "./$test" --gtest_brief=1 \
                   --gtest_filter='-HugePageAdvice.*AddressSpace*')
  done
}

stage release "Release build and tests" release
stage windows "The Windows plug-ins under Wine" windows
stage asan "AddressSanitizer and UndefinedBehaviorSanitizer" asan
stage parallel "The parallel build" parallel
stage slurm "A SLURM job array of the parallel Octave plug-in" slurm
stage tsan "ThreadSanitizer, the parallel build" tsan
stage macos "The macOS plug-ins, built and read" macos
stage arm64 "The arm64 kernels under qemu-aarch64" arm64
stage fuzz "libFuzzer, ${fuzz_seconds} s" fuzz
stage archives "The release archives, built twice, unpacked and run" archives
