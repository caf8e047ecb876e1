#!/usr/bin/env bash
# check_windows_plugin_binary.sh OBJDUMP PLUGIN
# A Windows plug-in as the host loads it: Osmeric.mexw32, an i386 DLL, or
# Osmeric.mexw64, an x86-64 (PE32+) DLL, whose only export is mexFunction,
# which imports from libmx.dll exactly the six array functions and needs no
# DLL but that and Windows' own (the compiler's runtime is linked in). The
# 64-bit one holds no aligned vector move: its stack is not realigned for
# them (only the non-temporal stores, whose targets are heap buffers aligned
# by the code, must be aligned).
set -euo pipefail
objdump=$1
plugin=$2
fail() { echo "FAIL: $plugin: $*"; exit 1; }
case $(basename "$plugin") in
  Osmeric.mexw32) format=pei-i386 magic=010b ;;
  Osmeric.mexw64) format=pei-x86-64 magic=020b ;;
  *) fail "not named Osmeric.mexw32 or Osmeric.mexw64" ;;
esac
headers=$("$objdump" -p "$plugin")

grep -q "file format $format\$" <<<"$headers" || fail "not a $format file"
grep -qE "^Magic[[:space:]]+$magic([[:space:]]|\$)" <<<"$headers" || fail "optional header magic is not $magic"
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx $'\tDLL' || fail "not a DLL"

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
  sed -n 's/^\s*\[ *[0-9]*\] //p' | tr '\n' ' ')
[ "$exports" = "mexFunction " ] || fail "exports: $exports"

dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | sort | tr '\n' ' ')
windows_own=" KERNEL32.dll msvcrt.dll SHELL32.dll USER32.dll ADVAPI32.dll "
for dll in $dlls; do
  [ "$dll" = libmx.dll ] || [[ $windows_own == *" $dll "* ]] || fail "needs $dll (all: $dlls)"
done
[[ " $dlls" == *" libmx.dll "* ]] || fail "does not import libmx.dll (all: $dlls)"

host=$(sed -n '/DLL Name: libmx.dll/,/^$/p' <<<"$headers" |
  awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ {print $3}' | sort | tr '\n' ' ')
expected="mxCreateNumericArray_700 mxGetClassID mxGetDimensions_700 mxGetLogicals mxGetNumberOfDimensions_700 mxGetPr "
[ "$host" = "$expected" ] || fail "imports from libmx.dll: $host"

if [ "$format" = pei-x86-64 ]; then
  aligned=$("$objdump" -d --no-show-raw-insn "$plugin" |
    grep -E $'\t(vmovaps|vmovapd|vmovdqa(32|64)?) ' || true)
  [ -z "$aligned" ] || fail "aligned vector moves: $(wc -l <<<"$aligned"), the first: $(head -1 <<<"$aligned")"
fi
echo "ok: $plugin"
