#!/usr/bin/env bash
# Every test, in six build directories:
#   build       Release: unit and end-to-end tests, the fuzz corpus replay,
#               and the end-to-end tests once more under valgrind's memcheck;
#   build-parallel  its Octave plug-in, in a SLURM job array on a cluster of
#               this machine alone (scripts/slurm-check.sh, as root);
#   build-w32   the 32-bit Windows plug-in, cross-built and run under Wine;
#   build-asan  Debug, everything under AddressSanitizer and UBSan (GCC);
#   build-tsan  the parallel build under ThreadSanitizer (GCC), without the
#               tests that cap the address space (the runtime's shadow alone
#               passes any cap that leaves room for the images);
#   build-fuzz  clang and libFuzzer: a bounded run from the seed corpus.
# OSMERIC_JOBS sets the parallelism (default: all cores); OSMERIC_FUZZ_SECONDS
# the length of the fuzzing run (default 60). OSMERIC_STAGES, a list of stage
# names (release slurm windows asan tsan fuzz), runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=${OSMERIC_JOBS:-$(nproc)}
fuzz_seconds=${OSMERIC_FUZZ_SECONDS:-60}
stages=" ${OSMERIC_STAGES:-release slurm windows asan tsan fuzz} "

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
}

windows() {
  # A fresh Wine prefix each run, made before ctest lists the tests.
  cmake --preset windows-x86
  cmake --build --preset windows-x86 -j"$jobs"
  rm -rf build-w32/wine-prefix build-w32/wine-prefix.lock
  cmake/wine-run.sh "$PWD/build-w32/wine-prefix"
  ctest --preset windows-x86 -j"$jobs"
}

asan() { configure_build_test asan; }
tsan() { configure_build_test tsan; }

fuzz() {
  cmake --preset fuzz -DOSMERIC_FUZZ_SECONDS="$fuzz_seconds"
  cmake --build --preset fuzz -j"$jobs"
  ctest --preset fuzz
}

stage release "Release build and tests" release
stage slurm "A SLURM job array of the parallel Octave plug-in" slurm
stage windows "Windows plug-in under Wine" windows
stage asan "AddressSanitizer and UndefinedBehaviorSanitizer" asan
stage tsan "ThreadSanitizer, the parallel build" tsan
stage fuzz "libFuzzer, ${fuzz_seconds} s" fuzz
