#!/usr/bin/env bash
# slurm_stop_test.sh OCTAVE_PLUGIN_DIR: scripts/slurm-check.sh stopped by
# SIGTERM while its job array runs, as a CI runner or a user stops it. It
# must end within 30 s, with every job ended and every daemon it started
# gone (no slurmstepd left running a script in a folder it removed).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OCTAVE_PLUGIN_DIR" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$repo/scripts/slurm-check.sh" "$1" >"$log" 2>&1 &
check=$!
# Once a task of the array has started.
scratch=
for _ in $(seq 1200); do
  scratch=$(sed -n 's/^slurm-check: scratch //p' "$log")
  if [ -n "$scratch" ] && grep -qs "starts at" "$scratch"/out/task-*.log; then
    break
  fi
  kill -0 "$check" 2>/dev/null || { cat "$log" >&2; echo "slurm-check ended before a task started" >&2; exit 1; }
  sleep 0.1
done
grep -qs "starts at" "$scratch"/out/task-*.log || { cat "$log" >&2; echo "no task started" >&2; exit 1; }
daemons=$(grep -o '(pid [0-9]*)' "$log" | tr -dc '0-9\n')
SECONDS=0
kill -TERM "$check"
status=0
wait "$check" || status=$?
took=$SECONDS
cat "$log"
((took <= 30)) || { echo "slurm-check took $took s to stop" >&2; exit 1; }
((status != 0)) || { echo "slurm-check, stopped, reported success" >&2; exit 1; }
for pid in $daemons; do
  if kill -0 "$pid" 2>/dev/null; then echo "daemon $pid is still running" >&2; exit 1; fi
done
if pgrep -f "slurmstepd: \\[" >/dev/null; then echo "a slurmstepd is still running" >&2; exit 1; fi
[ ! -e "$scratch" ] || { echo "its scratch folder $scratch is left" >&2; exit 1; }
echo "slurm-check stopped in $took s: no job, daemon or scratch folder left"
