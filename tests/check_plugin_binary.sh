#!/usr/bin/env bash
# A Linux plug-in as the host loads it: mexFunction is its only export, under
# the version MEX; its only host symbols are the six array functions; it names
# libmx, libmex and libmat.
set -euo pipefail
plugin=$1
fail() { echo "FAIL: $plugin: $*"; exit 1; }
[ "$(basename "$plugin")" = Osmeric.mexa64 ] || fail "not named Osmeric.mexa64"

exports=$(readelf --dyn-syms -W "$plugin" |
  awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" && $7 != "UND" && $7 != "ABS" {print $8}' | sort)
[ "$exports" = "mexFunction@@MEX" ] || fail "exports: $exports"

host=$(nm -D --undefined-only "$plugin" | awk '{print $2}' | grep -E '^(mx|mex|mat)' | sort | tr '\n' ' ')
expected="mxCreateNumericArray_700 mxGetClassID mxGetDimensions_700 mxGetLogicals mxGetNumberOfDimensions_700 mxGetPr "
[ "$host" = "$expected" ] || fail "host symbols: $host"

needed=$(readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for lib in libmx.so libmex.so libmat.so; do
  [[ " $needed" == *" $lib "* ]] || fail "does not name $lib (names: $needed)"
done
if readelf -d "$plugin" | grep -qE 'RPATH|RUNPATH'; then fail "carries a run path"; fi
echo "ok: $plugin"
