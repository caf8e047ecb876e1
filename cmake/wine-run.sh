#!/usr/bin/env bash
# wine-run.sh PREFIX [PROGRAM [ARGS...]]: runs a Windows program under Wine
# in the given prefix (made on first use, once even when tests start in
# parallel), without a display and without Wine's own diagnostics. The
# program's exit code is passed on, and named on standard error when it is
# not 0. Without a program it only makes the prefix.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [[ ! -f $prefix/.osmeric-booted ]]; then
    wineboot --init >/dev/null 2>&1
    touch "$prefix/.osmeric-booted"
  fi
) 9>"$prefix.lock"
(($#)) || exit 0
status=0
wine "$@" || status=$?
((status == 0)) || echo "wine-run.sh: $(basename "$1") ended with exit status $status" >&2
exit "$status"
