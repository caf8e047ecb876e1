#!/usr/bin/env bash
# The first calls of an Octave session: each of the first ten calls of a
# fresh octave-cli, R = Osmeric(I, 3) on 256^3 single, beside the floor (a
# trivial plug-in that writes a fresh double result of 1 - I in Octave's own
# way, bench/octave/octave_floor.cpp) and beside the Octave plug-ins of
# other builds, in one run:
#
#   scripts/bench-first-calls.sh [ROUNDS [OCTAVE_DIR...]]
#
# OCTAVE_DIR: a folder with another build's Osmeric.oct, such as
# /work/scratch-2ef170d/build/octave from `git worktree add` of that commit
# outside this tree. Each round runs one session of each, in turn (each round
# starts with the next one), 5 s apart; the script prints every session and,
# per build, the median of each call over the rounds and the slowest of
# calls 2 to 10 over the floor's median of the same call. Default 3 rounds.
# The default build's plug-in in build/octave; OSMERIC_JOBS sets the build's
# parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
shift $(($# ? 1 : 0))
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${OSMERIC_JOBS:-$(nproc)}" --target osmeric_octave osmeric_octave_floor \
  >/dev/null
echo "commit $(git rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores:" \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')," \
     "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "transparent huge pages: enabled $(cat /sys/kernel/mm/transparent_hugepage/enabled)," \
     "defrag $(cat /sys/kernel/mm/transparent_hugepage/defrag)"

names=(floor "this build" "$@")
dirs=(build/octave-bench build/octave "$@")
calls=(floor osmeric)
for ((k = 2; k < ${#dirs[@]}; ++k)); do calls+=(osmeric); done
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((round = 0; round < rounds; ++round)); do
  for ((j = 0; j < ${#dirs[@]}; ++j)); do
    k=$(((round + j) % ${#dirs[@]}))
    times=$(octave-cli -q -H --norc bench/octave/octave_first_calls.m "${dirs[$k]}" "${calls[$k]}")
    printf '%-40s round %d:%s\n' "${names[$k]}" "$((round + 1))" "$times"
    echo "$k$times" >>"$results"
    sleep 5
  done
done
echo "median of $rounds rounds, calls 1 to 10 (s); slowest of calls 2 to 10 / the floor's same call:"
awk -v n="${#dirs[@]}" -v names="$(printf '%s\n' "${names[@]}")" '
  function median(list, count,   sorted, i, j, t) {
    for (i = 1; i <= count; ++i) sorted[i] = list[i]
    for (i = 2; i <= count; ++i)
      for (j = i; j > 1 && sorted[j - 1] > sorted[j]; --j) {
        t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
      }
    return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
  }
  BEGIN { split(names, label, "\n") }
  { b = $1; r = ++rounds[b]; for (c = 2; c <= NF; ++c) t[b, c - 1, r] = $c; calls = NF - 1 }
  END {
    for (b = 0; b < n; ++b)
      for (c = 1; c <= calls; ++c) {
        for (r = 1; r <= rounds[b]; ++r) list[r] = t[b, c, r]
        m[b, c] = median(list, rounds[b])
      }
    for (b = 0; b < n; ++b) {
      line = sprintf("%-40s", label[b + 1]); worst = 0
      for (c = 1; c <= calls; ++c) {
        line = line sprintf(" %.3f", m[b, c])
        if (c > 1 && m[b, c] / m[0, c] > worst) worst = m[b, c] / m[0, c]
      }
      printf "%s   %.2f\n", line, worst
    }
  }' "$results"
