#!/usr/bin/env bash
# ctrl_c_test.sh OCTAVE_CLI PLUGIN_DIR
# Drives one interactive octave-cli through a pipe: starts a call of hours,
# sends SIGINT once the call runs, and checks, from what Octave prints at
# its next prompt, that the call ended within a second, assigned no result,
# and that the next call works.
set -euo pipefail
octave=$1
plugin_dir=$2
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/in"
"$octave" -q -H --norc --no-window-system --interactive <"$work/in" >"$work/out" 2>&1 &
pid=$!
exec 3>"$work/in"
echo "addpath ('$plugin_dir'); more off" >&3

wait_for() {  # a line in Octave's output, for at most 60 s
  for _ in $(seq 600); do
    grep -q "$1" "$work/out" && return 0
    sleep 0.1
  done
  echo "no '$1' from Octave:"; cat "$work/out"; return 1
}

interrupt_case() {  # name, the long call
  echo "printf ('started $1\\n'); fflush (stdout); R_$1 = $2;" >&3
  wait_for "started $1"
  sleep 0.5  # inside the kernel by now
  local sent
  sent=$(date +%s.%N)
  kill -INT "$pid"
  echo "printf ('back $1 %.6f %d\\n', time (), exist ('R_$1'));" >&3
  wait_for "back $1"
  local back assigned
  read -r back assigned < <(sed -n "s/^.*back $1 \([0-9.]*\) \([0-9]*\).*$/\1 \2/p" "$work/out")
  local latency
  latency=$(awk -v a="$sent" -v b="$back" 'BEGIN { printf "%.3f", b - a }')
  echo "$1: back at the prompt $latency s after SIGINT, result assigned: $assigned"
  awk -v l="$latency" 'BEGIN { exit !(l < 1.0) }' || { echo "FAIL: $1 took $latency s"; exit 1; }
  [ "$assigned" = 0 ] || { echo "FAIL: $1 assigned a result"; exit 1; }
  echo "printf ('next $1 %d\\n', Osmeric (0, 3));" >&3
  wait_for "next $1"
  grep -q "next $1 19" "$work/out" || { echo "FAIL: the call after $1"; cat "$work/out"; exit 1; }
}

# One pixel at the largest diameter: the direct sum, for hours.
interrupt_case direct "Osmeric (zeros (6, 5, 4, 'single'), 46340)"
# The layered kernel's ordered sum on a volume: minutes on one thread, and
# seconds still on the parallel build's threads.
interrupt_case layered "Osmeric (rand (320, 320, 320, 'single'), 61)"
# A ball so large that a single 16-pixel block of it takes longer than a
# poll's stretch: its schedule is taken in chunks.
interrupt_case large_ball "Osmeric (rand (64, 64, 64, 'single'), 601)"
# A small zero image at a large diameter, seconds long.
interrupt_case small_image "Osmeric (zeros (6, 5, 4, 'single'), 1100)"

echo "exit" >&3
wait "$pid"
echo "Ctrl-C: every case stopped and the next call worked"
