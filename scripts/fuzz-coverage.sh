#!/usr/bin/env bash
# Line and branch coverage of the import and both kernels by the fuzz corpus:
# the last bounded run's corpus (build-fuzz/fuzz/run/corpus) if there is one,
# otherwise the committed seeds. Not part of the test command. The replay is
# built by the `coverage` preset, so every file gets the flags the build
# gives it (the row kernels their instruction sets).
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=build-fuzz/fuzz/run/corpus
[[ -d $corpus ]] || corpus=fuzz/corpus
out=build-coverage
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j8
replay=$out/fuzz/fuzz_corpus_replay
rm -f "$out/replay.profraw"
LLVM_PROFILE_FILE="$out/replay.profraw" "$replay" "$corpus"
llvm-profdata merge -o "$out/replay.profdata" "$out/replay.profraw"
llvm-cov report "$replay" -instr-profile="$out/replay.profdata" term/*.cpp term/*.h \
  host/host_array.cpp host/host_array.h host/host_messages.cpp host/osmeric_call.h
