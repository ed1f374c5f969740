#!/usr/bin/env bash
# Times whole runs of t2_drift and t2_explore (defaults: the world draw list, scales 1, 4, 8, modes
# free, pinned, glyphs, no browsers) taken in turns, so that both meet the same machine load:
# median wall time, CPU time (user + system: t2_explore reads a scale's documents on every core,
# and CPU time moves less with the load of other processes) and peak memory of each over N runs
# (default 10), the ratios (the explorer's goal: at most 2 in wall time), then the explorer's
# in-process breakdown by stage.
# Usage: bench/t2_explore_run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target t2_drift t2_explore t2_explore_profile >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "{wall seconds} {CPU seconds} {peak KB}" of one run of the command.
measure() {
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; w = s }
              /User time \(seconds\)/ || /System time \(seconds\)/ { c += $2 }
              /Maximum resident set size/ { kb = $2 }
              END { print w, c, kb }' "$work/time.txt"
}

median() {
  sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

drift_walls=()
explore_walls=()
drift_cpus=()
explore_cpus=()
ratios=()
drift_kb=0
explore_kb=0
for _ in $(seq "$runs"); do
  read -r dw dc dkb < <(measure build/bin/t2_drift)
  read -r ew ec ekb < <(measure build/bin/t2_explore --out "$work/out")
  drift_walls+=("$dw")
  explore_walls+=("$ew")
  drift_cpus+=("$dc")
  explore_cpus+=("$ec")
  ratios+=("$(awk -v e="$ew" -v d="$dw" 'BEGIN { print e / d }')")
  [ "$dkb" -gt "$drift_kb" ] && drift_kb=$dkb
  [ "$ekb" -gt "$explore_kb" ] && explore_kb=$ekb
done
dm=$(printf '%s\n' "${drift_walls[@]}" | median)
em=$(printf '%s\n' "${explore_walls[@]}" | median)
dcm=$(printf '%s\n' "${drift_cpus[@]}" | median)
ecm=$(printf '%s\n' "${explore_cpus[@]}" | median)
rm_=$(printf '%s\n' "${ratios[@]}" | median)
ms() { awk -v s="$1" 'BEGIN { printf "%.0f", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "over $runs runs, taken in turns (load average before: $(cut -d' ' -f1 /proc/loadavg)):"
echo "  t2_drift    median wall $(ms "$dm") ms, CPU $(ms "$dcm") ms, peak memory $((drift_kb / 1024)) MB"
echo "  t2_explore  median wall $(ms "$em") ms, CPU $(ms "$ecm") ms, peak memory $((explore_kb / 1024)) MB" \
  "(drift.json $(du -m "$work/out/drift.json" | cut -f1) MB, documents $(du -sm "$work/out/documents" | cut -f1) MB)"
echo "  t2_explore / t2_drift: wall $(ratio "$em" "$dm") (medians; median of the per-turn ratios" \
  "$(awk -v r="$rm_" 'BEGIN { printf "%.2f", r }')), CPU $(ratio "$ecm" "$dcm")"
build/bin/t2_explore_profile
