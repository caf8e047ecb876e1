#!/usr/bin/env bash
# Every test, in five build directories:
#   build       Release: unit and end-to-end tests, the fuzz corpus replay,
#               and the end-to-end tests once more under valgrind's memcheck;
#   build-w32   the 32-bit Windows plug-in, cross-built and run under Wine;
#   build-asan  Debug, everything under AddressSanitizer and UBSan (GCC);
#   build-tsan  the parallel build under ThreadSanitizer (GCC), without the
#               tests that cap the address space (the runtime's shadow alone
#               passes any cap that leaves room for the images);
#   build-fuzz  clang and libFuzzer: a bounded run from the seed corpus.
# OSMERIC_JOBS sets the parallelism (default: all cores); OSMERIC_FUZZ_SECONDS
# the length of the fuzzing run (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
SECONDS=0
jobs=${OSMERIC_JOBS:-$(nproc)}
fuzz_seconds=${OSMERIC_FUZZ_SECONDS:-60}

echo "== Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
# build/ has memcheck entries only where valgrind is found (the demo shares
# build/ without it); this command installs it and runs them.
if ! ctest --test-dir build -N -L memcheck | grep -q '^Total Tests: [1-9]'; then
  echo "build/ has no memcheck entries: is valgrind installed?" >&2
  exit 1
fi
ctest --test-dir build --output-on-failure -j"$jobs" --no-tests=error

echo "== Release stage: ${SECONDS} s"
SECONDS=0

echo "== Windows plug-in under Wine"
# Windows: a fresh Wine prefix each run, made before ctest lists the tests.
cmake --preset windows-x86
cmake --build --preset windows-x86 -j"$jobs"
rm -rf build-w32/wine-prefix build-w32/wine-prefix.lock
cmake/wine-run.sh "$PWD/build-w32/wine-prefix"
ctest --preset windows-x86 -j"$jobs"

echo "== Windows stage: ${SECONDS} s"
SECONDS=0

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

echo "== Sanitizer stage: ${SECONDS} s"
SECONDS=0

echo "== ThreadSanitizer, the parallel build"
cmake --preset tsan
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan -j"$jobs"

echo "== ThreadSanitizer stage: ${SECONDS} s"
SECONDS=0

echo "== libFuzzer, ${fuzz_seconds} s"
cmake --preset fuzz -DOSMERIC_FUZZ_SECONDS="$fuzz_seconds"
cmake --build --preset fuzz -j"$jobs"
ctest --preset fuzz
