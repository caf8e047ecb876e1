#!/usr/bin/env bash
# check_neon_row_kernels.sh OBJDUMP BINARY
# An arm64 binary's row kernels made from the NEON operations
# (term/row_accumulation_neon.h) add four floats at a time: each of
# addSegmentsWith<Neon> and addSegmentPairsWith<Neon> holds fadd on .4s
# vectors (GNU syntax "fadd v0.4s, ...", Apple's for Mach-O "fadd.4s v0, ...").
# Counted per function: the compiler also vectorises scalar code, which
# would pass a count over the whole file.
set -euo pipefail
objdump=$1
binary=$2
adds=$("$objdump" -d --no-show-raw-insn -C "$binary" |
  awk '/^[0-9a-f]+ <.*>:$/ {name = $0}
    /\tfadd(\.4s\t|\tv[0-9]+\.4s)/ {count[name]++}
    END {for (f in count) print count[f], f}')
for kernel in addSegmentsWith addSegmentPairsWith; do
  if ! grep -qF "::$kernel<(anonymous namespace)::Neon," <<<"$adds"; then
    echo "FAIL: $binary: the NEON $kernel has no vector addition (fadd on .4s)"
    exit 1
  fi
done
echo "ok: $binary: the NEON row kernels add vectors"
