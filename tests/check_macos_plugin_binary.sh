#!/usr/bin/env bash
# check_macos_plugin_binary.sh OBJDUMP PLUGIN
# A macOS plug-in as the host loads it, read with llvm-objdump: Osmeric.mexmaci64,
# an x86-64 bundle for macOS 10.8 and later, or Osmeric.mexmaca64, an arm64
# bundle for macOS 11 and later, ad-hoc signed. Its only export is
# _mexFunction; it loads @rpath/libmx.dylib, @rpath/libmex.dylib and
# @rpath/libmat.dylib (the host's, found through the host's search path: the
# bundle adds no LC_RPATH), the system's libSystem and libc++, and nothing
# else; it imports from libmx exactly the six array functions, nothing from
# libmex and libmat, and all else from the two system libraries. The arm64
# row kernels add four floats at a time (tests/check_neon_row_kernels.sh).
set -euo pipefail
objdump=$1
plugin=$2
fail() { echo "FAIL: $plugin: $*"; exit 1; }
case $(basename "$plugin") in
  Osmeric.mexmaci64) cpu=X86_64 minimum=10.8 ;;
  Osmeric.mexmaca64) cpu=ARM64 minimum=11.0 ;;
  *) fail "not named Osmeric.mexmaci64 or Osmeric.mexmaca64" ;;
esac
headers=$("$objdump" --macho --private-headers "$plugin")

header=$(sed -n '/^Mach header/,+2p' <<<"$headers" | tail -1)
read -r magic cputype _ _ filetype _ <<<"$header"
[ "$magic" = MH_MAGIC_64 ] || fail "not a 64-bit Mach-O file: $header"
[ "$cputype" = "$cpu" ] || fail "processor $cputype, not $cpu"
[ "$filetype" = BUNDLE ] || fail "file type $filetype, not MH_BUNDLE"

# The oldest macOS: LC_VERSION_MIN_MACOSX (version) or LC_BUILD_VERSION (minos).
minimums=$(awk '/cmd LC_VERSION_MIN_MACOSX|cmd LC_BUILD_VERSION/ {found = 1}
  found && ($1 == "version" || $1 == "minos") {print $2; found = 0}' <<<"$headers" | sort -u)
[ "$minimums" = "$minimum" ] || fail "oldest macOS: '$minimums', not $minimum"

commands=$(awk '$1 == "cmd" {print $2}' <<<"$headers")
! grep -qx LC_RPATH <<<"$commands" || fail "has an LC_RPATH"
others=$(grep -E '^LC_(LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB$' <<<"$commands" || true)
[ -z "$others" ] || fail "other library commands: $others"
if [ "$cpu" = ARM64 ]; then
  grep -qx LC_CODE_SIGNATURE <<<"$commands" || fail "not signed (Apple silicon runs no unsigned code)"
fi
libraries=$(awk '/cmd LC_LOAD_DYLIB/ {found = 1} found && $1 == "name" {print $2; found = 0}' \
  <<<"$headers" | sort | tr '\n' ' ')
expected="/usr/lib/libSystem.B.dylib /usr/lib/libc++.1.dylib @rpath/libmat.dylib @rpath/libmex.dylib @rpath/libmx.dylib "
[ "$libraries" = "$expected" ] || fail "loads: $libraries"

exports=$("$objdump" --macho --exports-trie "$plugin" | awk 'NF == 2 && $1 ~ /^0x/ {print $2}' | tr '\n' ' ')
[ "$exports" = "_mexFunction " ] || fail "exports: $exports"

# Every bound symbol and the library it comes from (the last two columns of
# the bind and lazy-bind tables).
binds=$("$objdump" --macho --bind --lazy-bind "$plugin" |
  awk 'NF >= 5 && $3 ~ /^0x/ {print $(NF-1), $NF}' | sort -u)
from() { awk -v lib="$1" '$1 == lib {print $2}' <<<"$binds" | sort -u | tr '\n' ' '; }
host=$(from libmx)
six="_mxCreateNumericArray_700 _mxGetClassID _mxGetDimensions_700 _mxGetLogicals _mxGetNumberOfDimensions_700 _mxGetPr "
[ "$host" = "$six" ] || fail "imports from libmx: $host"
for lib in libmex libmat; do
  [ -z "$(from $lib)" ] || fail "imports from $lib: $(from $lib)"
done
strangers=$(awk '$1 != "libmx" && $1 != "libSystem" && $1 != "libc++"' <<<"$binds")
[ -z "$strangers" ] || fail "imports from elsewhere: $strangers"

if [ "$cpu" = ARM64 ]; then
  "$(dirname "$0")/check_neon_row_kernels.sh" "$objdump" "$plugin" >/dev/null ||
    fail "the NEON row kernels add no vectors"
fi
echo "ok: $plugin"
