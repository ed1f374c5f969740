#!/usr/bin/env bash
# How t2_explore grows with its input: draw lists of real translated strings
# (bench/real_strings.py) at several sizes, each run once with the defaults (embedded Roboto,
# scales 1, 4, 8, modes free, pinned, glyphs, no browsers): wall time, CPU time, peak memory,
# and the sizes of drift.json and index.html. Goals: peak memory that grows gently, and time
# that stays linear (ten times the labels, at most eleven times the time).
# Usage: bench/t2_explore_scale.sh [SIZES...]   (default: 4500 20000 45000)
# T2_EXPLORE=path runs another build (a "before" binary, say) instead of building this one.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(4500 20000 45000)
program=${T2_EXPLORE:-}
if [ -z "$program" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target t2_explore >/dev/null
  program=build/bin/t2_explore
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs"
printf '%8s %9s %9s %10s %12s %12s\n' strings "wall s" "CPU s" "peak MB" "drift.json" "index.html"
for n in "${sizes[@]}"; do
  python3 bench/real_strings.py "$n" "$work/strings.json" >/dev/null
  rm -rf "$work/out"
  /usr/bin/time -v "$program" --drawlist "$work/strings.json" --out "$work/out" >/dev/null 2>"$work/time.txt"
  read -r wall cpu kb < <(awk -F': ' '
      /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; w = s }
      /User time \(seconds\)/ || /System time \(seconds\)/ { c += $2 }
      /Maximum resident set size/ { kb = $2 }
      END { print w, c, kb }' "$work/time.txt")
  json=$(stat -c %s "$work/out/drift.json")
  page=$(stat -c %s "$work/out/index.html")
  printf '%8s %9.2f %9.2f %10d %9.1f MB %9.1f MB\n' "$n" "$wall" "$cpu" $((kb / 1024)) \
    "$(awk -v b="$json" 'BEGIN { print b / 1e6 }')" "$(awk -v b="$page" 'BEGIN { print b / 1e6 }')"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) after the runs"
