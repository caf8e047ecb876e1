#!/usr/bin/env bash
# macos_checker_refusals.sh OBJDUMP INTEL_BUNDLE ARM_BUNDLE INTEL_OBJECT
# check_macos_plugin_binary.sh refuses what the host would not load: each row
# alters a copy of a built bundle (llvm-install-name-tool) or names another
# file as one, and the checker must fail on it with the fault it names.
set -euo pipefail
objdump=$1
intel=$2
arm=$3
object=$4
here=$(cd "$(dirname "$0")" && pwd)
name_tool=$(command -v llvm-install-name-tool-14 || command -v llvm-install-name-tool)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# refuses WHAT SOURCE NAME FAULT [NAME-TOOL ARGUMENTS...]
refuses() {
  local what=$1 source=$2 name=$3 fault=$4
  shift 4
  mkdir -p "$scratch/$what"
  local copy=$scratch/$what/$name
  cp "$source" "$copy"
  (($# == 0)) || "$name_tool" "$@" "$copy"
  local said
  if said=$("$here/check_macos_plugin_binary.sh" "$objdump" "$copy" 2>&1); then
    echo "FAIL: $what: the checker passed it"; failures=$((failures + 1))
  elif [[ $said != *"$fault"* ]]; then
    echo "FAIL: $what: the checker said '$said', not '$fault'"; failures=$((failures + 1))
  else
    echo "ok: $what refused ($fault)"
  fi
}

refuses "Intel bundle as the Apple-silicon one" "$intel" Osmeric.mexmaca64 "processor X86_64"
refuses "Apple-silicon bundle as the Intel one" "$arm" Osmeric.mexmaci64 "processor ARM64"
refuses "a search path of its own" "$intel" Osmeric.mexmaci64 "has an LC_RPATH" -add_rpath @loader_path
refuses "libmx by a fixed path" "$arm" Osmeric.mexmaca64 "loads:" -change @rpath/libmx.dylib /opt/libmx.dylib
refuses "libc++ from elsewhere" "$intel" Osmeric.mexmaci64 "loads:" \
  -change /usr/lib/libc++.1.dylib @rpath/libc++.1.dylib
refuses "an object file, not a bundle" "$object" Osmeric.mexmaci64 "file type OBJECT"
((failures == 0))
