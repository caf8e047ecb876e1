#!/usr/bin/env bash
# check_windows_plugin_binary.sh OBJDUMP PLUGIN
# The 32-bit Windows plug-in as the host loads it: an i386 DLL whose only
# export is mexFunction, which imports from libmx.dll exactly the six array
# functions and needs no DLL but that and Windows' own (the compiler's
# runtime is linked in).
set -euo pipefail
objdump=$1
plugin=$2
fail() { echo "FAIL: $plugin: $*"; exit 1; }
[ "$(basename "$plugin")" = Osmeric.mexw32 ] || fail "not named Osmeric.mexw32"
headers=$("$objdump" -p "$plugin")

grep -q "file format pei-i386" <<<"$headers" || fail "not a 32-bit x86 PE file"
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
echo "ok: $plugin"
