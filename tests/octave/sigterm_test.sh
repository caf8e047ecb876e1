#!/usr/bin/env bash
# sigterm_test.sh OCTAVE_CLI PLUGIN_DIR
# A call of hours under `timeout -s TERM`, as a batch job is cancelled: Octave
# must end within a second of the signal, not when the call would have
# ended, and without finishing the statement. Octave is told not to save
# its workspace on the way out, as it would by default.
set -euo pipefail
octave=$1
plugin_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

terminate_case() {  # name, the long call
  local start status=0 took
  start=$(date +%s.%N)
  timeout -s TERM 2 "$octave" -q -H --norc --no-window-system --eval \
    "crash_dumps_octave_core (false); addpath ('$plugin_dir'); disp ('started'); R = $2; disp ('finished')" \
    >"$1.out" 2>&1 || status=$?
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
  echo "$1: ended $took s after the start (SIGTERM at 2 s), timeout's status $status"
  [ "$status" = 124 ] || { echo "FAIL: $1 was not ended by the signal"; cat "$1.out"; exit 1; }
  awk -v t="$took" 'BEGIN { exit !(t < 3.0) }' || { echo "FAIL: $1 took $took s"; exit 1; }
  grep -q started "$1.out" || { echo "FAIL: $1 was ended before the call"; cat "$1.out"; exit 1; }
  if grep -q finished "$1.out"; then echo "FAIL: $1 finished the statement"; exit 1; fi
}

# The direct sum at the largest diameter, and the layered kernel's sum (seconds
# still on the parallel build's threads).
terminate_case direct "Osmeric (zeros (6, 5, 4, 'single'), 46340)"
terminate_case layered "Osmeric (rand (320, 320, 320, 'single'), 61)"
echo "SIGTERM: every call ended promptly"
