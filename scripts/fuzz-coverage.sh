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
sources=(fuzz/fuzz_import_kernels.cpp fuzz/replay_main.cpp term/footprint.cpp
  term/footprint_members.cpp term/image_allocation.cpp term/volume_term.cpp term/plane_term.cpp
  host/host_array.cpp)
clang++ -std=c++17 -O1 -ffp-contract=off -fprofile-instr-generate -fcoverage-mapping \
  "${sources[@]}" -o "$out/replay"
LLVM_PROFILE_FILE="$out/replay.profraw" "$out/replay" "$corpus"
llvm-profdata merge -o "$out/replay.profdata" "$out/replay.profraw"
llvm-cov report "$out/replay" -instr-profile="$out/replay.profdata" term/*.cpp term/*.h \
  host/host_array.cpp host/host_array.h host/osmeric_call.h
