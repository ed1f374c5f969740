#!/usr/bin/env bash
# Times whole t2_drift runs on the world draw list: median wall time and peak memory over N runs
# (default 10), then the in-process breakdown by stage and the run's floor.
# Usage: bench/t2_drift_run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target t2_drift t2_drift_profile >/dev/null

walls=()
peak_kb=0
for _ in $(seq "$runs"); do
  /usr/bin/time -v build/bin/t2_drift >/dev/null 2>build/t2_drift_time.txt
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' build/t2_drift_time.txt)
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' build/t2_drift_time.txt)
  walls+=("$wall")
  [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
done
median=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
echo "t2_drift over $runs runs: median wall $(awk -v s="$median" 'BEGIN { printf "%.0f", s * 1000 }') ms, peak memory $((peak_kb / 1024)) MB"
build/bin/t2_drift_profile
