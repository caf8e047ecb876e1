#!/usr/bin/env bash
# slurm-check.sh OCTAVE_PLUGIN_DIR: runs scripts/osmeric-slurm.sbatch as a
# SLURM job array on this machine and checks its output against one call.
#
# It starts a cluster of its own: munged, slurmctld and one slurmd, on the
# loopback address only, with their key, configuration, state and logs in a
# scratch folder. It writes a test volume, submits the job script as an
# array of 4 tasks of max(1, min(2, nproc / 2)) CPUs each (so that two
# tasks run at once even on 2 CPUs), with the Octave plug-in found in
# OCTAVE_PLUGIN_DIR (the parallel build's build-parallel/octave, which
# holds OsmericFile beside it), compares the bits of the output with those
# of one Osmeric call, and checks from the tasks' logs that two of them ran
# at the same time. When it ends, whether a step failed, or it was stopped
# (SIGTERM or SIGINT: within 30 s), it cancels the jobs, waits for them to
# end, then stops every daemon it started by its PID. It needs root (the
# daemons and the jobs run as root) and the packages of `install-deps.sh
# test`; no system service. OSMERIC_SLURM_KEEP=1 keeps the scratch folder
# for a look at the logs.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OCTAVE_PLUGIN_DIR" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
plugin_dir=$(cd "$1" && pwd)
for file in Osmeric.oct OsmericFile.m; do
  [ -f "$plugin_dir/$file" ] || { echo "no $file in $plugin_dir" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "$0 runs the daemons as root" >&2; exit 1; }

scratch=$(mktemp -d /tmp/osmeric-slurm.XXXXXX)
pids=()
child=
say() { echo "slurm-check: $*"; }
say "scratch $scratch"

# Long steps run in the background and are waited for, so that a signal's
# trap runs at once instead of after the step.
in_background() {
  "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=
  return "$status"
}

# Jobs first, until they have ended (their steps outlive slurmd), then the
# daemons, newest first; all of it within about 25 s.
stop_all() {
  local status=$?
  set +e
  [ -n "$child" ] && kill "$child" 2>/dev/null
  if ((${#pids[@]} > 1)); then
    timeout 5 scancel --quiet --full --partition=check 2>/dev/null
    for _ in $(seq 50); do
      [ -z "$(timeout 2 squeue -h -o %A 2>/dev/null)" ] && break
      sleep 0.2
    done
    # A step whose job is gone from the queue may still be ending.
    for _ in $(seq 25); do
      pgrep -f "slurmstepd: \\[" >/dev/null || break
      sleep 0.2
    done
    pkill -KILL -f "slurmstepd: \\[" 2>/dev/null
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
    kill "${pids[i]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    # A daemon that does not stop within 5 s is killed.
    timeout 5 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null
  done
  if ((status != 0)); then
    for log in "$scratch"/*-console.log "$scratch"/munged.log "$scratch"/out/*.log; do
      [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
    done
  fi
  if [ "${OSMERIC_SLURM_KEEP:-0}" = 1 ]; then say "scratch kept: $scratch"; else rm -rf "$scratch"; fi
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A TCP port on 127.0.0.1 that nothing listens on, from a random start.
free_port() {
  local port
  for ((try = 0; try < 200; ++try)); do
    port=$((20000 + (RANDOM % 20000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  echo "no free port on 127.0.0.1" >&2
  return 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  if ! in_background timeout "$seconds" bash -c 'until "$@" >/dev/null 2>&1; do sleep 0.2; done' _ "$@"; then
    echo "slurm-check: $what not within $seconds s" >&2
    return 1
  fi
}

# --- munge, with a key of its own
mkdir -p "$scratch/munge" "$scratch/ctld" "$scratch/spool" "$scratch/out"
chmod 700 "$scratch/munge"
head -c 1024 /dev/urandom >"$scratch/munge/munge.key"
chmod 400 "$scratch/munge/munge.key"
socket=$scratch/munge/munge.socket
# --force: munged refuses to run as root without it.
munged --foreground --force --key-file="$scratch/munge/munge.key" --socket="$socket" \
  --pid-file="$scratch/munge/munged.pid" --seed-file="$scratch/munge/munged.seed" \
  --log-file="$scratch/munged.log" >"$scratch/munged-console.log" 2>&1 &
pids+=($!)
wait_for 20 "munged's answer" bash -c 'munge -n -S "$1" | unmunge -S "$1"' _ "$socket"
say "munged up (pid ${pids[0]})"

# --- the cluster: one node of this machine's CPUs (those this process may
# use) and at most the memory it has, or slurmd registers an invalid node
# and every job waits for ever.
cpus=$(nproc)
memory_mb=$(($(awk '/^MemTotal:/ {print $2}' /proc/meminfo) / 1024 / 2))
ctld_port=$(free_port)
slurmd_port=$ctld_port
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done
export SLURM_CONF=$scratch/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=osmericcheck
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
# Loopback only: without these the daemons bind every address.
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$scratch/ctld
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
# Each task's CPU mask is its allocation, which the parallel plug-in follows.
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
KillWait=5
NodeName=osmeric0 NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory_mb State=UNKNOWN
PartitionName=check Nodes=osmeric0 Default=YES MaxTime=30 State=UP
EOF

# -f wants an absolute path: the daemons change to / at once.
slurmctld -D -i -f "$SLURM_CONF" >"$scratch/slurmctld-console.log" 2>&1 &
pids+=($!)
wait_for 30 "slurmctld's answer" scontrol ping
slurmd -D -N osmeric0 -f "$SLURM_CONF" >"$scratch/slurmd-console.log" 2>&1 &
pids+=($!)
say "slurmctld (pid ${pids[1]}) and slurmd (pid ${pids[2]}) up, $cpus CPUs, ${memory_mb} MB"
if ! wait_for 60 "an idle node" bash -c '[ "$(sinfo -h -N -o %t)" = idle ]'; then
  sinfo -N -l || true
  exit 1
fi

# --- a test volume, and the bits of one call on it
export OSMERIC_PATH=$plugin_dir
D=5
say "test volume and one call's result"
in_background timeout 120 octave-cli --no-gui --norc --no-history --eval \
  "addpath('$repo/scripts', getenv('OSMERIC_PATH')); slurm_check_volume('$scratch/in', $D)"

# --- the job array: 4 tasks, tiles small enough for every task to have
# some. With fewer than 8 CPUs some tasks wait for others.
per_task=$(( cpus / 2 < 2 ? (cpus / 2 < 1 ? 1 : cpus / 2) : 2 ))
say "job array of 4 tasks of $per_task CPUs"
in_background timeout 600 sbatch --wait --quiet --array=1-4 --cpus-per-task="$per_task" --time=10 \
  --output="$scratch/out/task-%a.log" "$repo/scripts/osmeric-slurm.sbatch" \
  "$scratch/in.mhd" "$D" "$scratch/out.mhd" "'MaxElements', 20000"
for log in "$scratch"/out/task-*.log; do head -n 1 "$log"; done

# --- two tasks ran at the same time: their logs' start and end times
# overlap.
if ! sed -n 's/.*starts at \([0-9.]*\).*/\1/p; s/.*ends at \([0-9.]*\),.*/\1/p' "$scratch"/out/task-*.log |
     paste - - | awk '{ start[NR] = $1; end[NR] = $2 }
       END { for (i = 1; i <= NR; ++i) for (j = i + 1; j <= NR; ++j)
               if (start[i] < end[j] && start[j] < end[i]) exit 0
             exit 1 }'; then
  echo "slurm-check: no two tasks ran at the same time" >&2
  exit 1
fi
say "two tasks ran at the same time"

# --- the header is there, and its data file holds the bits of one call
[ -f "$scratch/out.mhd" ] || { echo "slurm-check: no out.mhd after the array" >&2; exit 1; }
if ! grep -qx 'ElementType = MET_FLOAT' "$scratch/out.mhd"; then
  echo "slurm-check: out.mhd is not MET_FLOAT:" >&2
  cat "$scratch/out.mhd" >&2
  exit 1
fi
data=$(sed -n 's/^ElementDataFile = //p' "$scratch/out.mhd")
cmp "$scratch/$data" "$scratch/in-expected.raw"
say "passed: the array's output has the bits of one call"
