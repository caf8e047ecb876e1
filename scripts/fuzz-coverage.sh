#!/usr/bin/env bash
# Line and branch coverage of the import and both kernels by the fuzz corpus:
# the last bounded run's corpus (build-fuzz/fuzz/run/corpus) if there is one,
# otherwise the committed seeds. Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=build-fuzz/fuzz/run/corpus
[[ -d $corpus ]] || corpus=fuzz/corpus
out=build-coverage
mkdir -p "$out"
flags=(-std=c++17 -O1 -ffp-contract=off -fprofile-instr-generate -fcoverage-mapping
  -DOSMERIC_X86_KERNELS=1)
objects=()
for source in fuzz/fuzz_import_kernels.cpp fuzz/replay_main.cpp term/*.cpp host/host_array.cpp; do
  extra=()
  case $source in
    *_avx2.cpp) extra=(-mavx2 -mfma) ;;
    *_avx512.cpp) extra=(-mavx512f) ;;
  esac
  object="$out/$(basename "${source%.cpp}").o"
  clang++ "${flags[@]}" "${extra[@]}" -c "$source" -o "$object"
  objects+=("$object")
done
clang++ -fprofile-instr-generate "${objects[@]}" -o "$out/replay"
LLVM_PROFILE_FILE="$out/replay.profraw" "$out/replay" "$corpus"
llvm-profdata merge -o "$out/replay.profdata" "$out/replay.profraw"
llvm-cov report "$out/replay" -instr-profile="$out/replay.profdata" term/*.cpp term/*.h \
  host/host_array.cpp host/host_array.h host/osmeric_call.h
