#!/usr/bin/env bash
# One share of an OsmericFile run per task of a SLURM job array:
#
#   sbatch --array=1-N [--cpus-per-task=C ...] osmeric-slurm.sbatch IN.mhd D OUT.mhd [OPTIONS]
#
# Task k of the array computes OsmericFile(IN.mhd, D, OUT.mhd, 'Tiles', [k N]);
# the task that finishes the last tile writes OUT.mhd. The array's indices
# must run from 1 to N (a limit of tasks at once, as in --array=1-N%4, is
# fine). OPTIONS is Octave text added to the call's arguments, the same for
# every task, for example "'MemoryLimit', 4*2^30". A task that fails or is
# cancelled leaves its tiles undone; submitting the array again resumes.
# Each task logs when it starts and when it ends.
#
# OSMERIC_PATH, when set, is the folders to add to Octave's path, separated
# by ':' (a build's octave/ folder holds Osmeric.oct and OsmericFile.m);
# otherwise the installed package is loaded. The parallel plug-in uses the CPUs SLURM gives the task.
#SBATCH --job-name=osmeric
#SBATCH --cpus-per-task=2
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: sbatch --array=1-N $0 IN.mhd D OUT.mhd [OPTIONS]" >&2
  exit 2
fi
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "$0: not a task of a job array (submit it with sbatch --array=1-N)" >&2
  exit 2
fi
if [ "$SLURM_ARRAY_TASK_MIN" != 1 ] || [ "$SLURM_ARRAY_TASK_MAX" != "$SLURM_ARRAY_TASK_COUNT" ]; then
  echo "$0: the array's indices must be 1 to N, not $SLURM_ARRAY_TASK_MIN to $SLURM_ARRAY_TASK_MAX" \
    "with $SLURM_ARRAY_TASK_COUNT tasks" >&2
  exit 2
fi

export OSMERIC_IN=$1 OSMERIC_D=$2 OSMERIC_OUT=$3
options=${4:+, $4}
echo "osmeric: task $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT on $(hostname)," \
  "CPUs $(grep '^Cpus_allowed_list' /proc/self/status | cut -f2), starts at $(date +%s.%N)"
# No octave-workspace file when the task is stopped. D must be a finite
# number: str2double reads "nine" as NaN, and a NaN diameter sums nothing.
status=0
octave-cli --no-gui --norc --no-history --eval "
  crash_dumps_octave_core(false);
  D = str2double(getenv('OSMERIC_D'));
  if ~isfinite(D)
    error('Osmeric:badArgument', 'osmeric-slurm.sbatch: D must be a finite number, not ''%s''', ...
          getenv('OSMERIC_D'));
  end
  if isempty(getenv('OSMERIC_PATH')), pkg load osmeric; else addpath(getenv('OSMERIC_PATH')); end
  OsmericFile(getenv('OSMERIC_IN'), D, getenv('OSMERIC_OUT'), ...
              'Tiles', [$SLURM_ARRAY_TASK_ID $SLURM_ARRAY_TASK_COUNT]$options);" || status=$?
echo "osmeric: task $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT ends at $(date +%s.%N)," \
  "exit status $status"
exit "$status"
