#!/usr/bin/env bash
# How soon the report page, index.html, is on the screen in headless Chromium, against its goals:
# the world run's page (Chromium as a further reader) within 1 second, and a page of N real UI
# strings (bench/real_strings.py) within 3 seconds; its script run and its first views drawn
# included. Each page is opened RUNS times (default 3), each in a fresh browser
# (build/bin/report_page_timing), and the medians are taken; the sizes of index.html and of the
# detail files beside it are printed too.
# Usage: bench/report_page_load.sh [RUNS] [N...]     e.g. bench/report_page_load.sh 5 20000 45000
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target t2_explore report_page_timing >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# time_page NAME DIR GOAL_MS
time_page() {
  local name=$1 dir=$2 goal_ms=$3
  local page detail files line shown verdict
  page=$(stat -c %s "$dir/index.html")
  detail=0
  files=0
  if [ -d "$dir/detail" ]; then
    detail=$(du -sb "$dir/detail" | cut -f1)
    files=$(find "$dir/detail" -type f | wc -l)
  fi
  line=$(build/bin/report_page_timing "$dir/index.html" "$runs")
  shown=$(echo "$line" | sed -E 's/.*on the screen ([0-9]+) ms.*/\1/')
  verdict=$(awk -v s="$shown" -v g="$goal_ms" 'BEGIN { print s < g ? "met" : "not met" }')
  printf '%s: index.html %.2f MB, detail/ %d files %.2f MB; %s (goal < %d ms on the screen: %s)\n' "$name" \
    "$(echo "$page / 1000000" | bc -l)" "$files" "$(echo "$detail / 1000000" | bc -l)" "$line" "$goal_ms" "$verdict"
}

build/bin/t2_explore --browsers chromium --out "$work/world" >/dev/null
time_page "world list" "$work/world" 1000
for n in "$@"; do
  python3 bench/real_strings.py "$n" "$work/strings$n.json" >/dev/null
  build/bin/t2_explore --drawlist "$work/strings$n.json" --out "$work/strings$n" >/dev/null
  time_page "$n real strings" "$work/strings$n" 3000
  rm -rf "$work/strings$n"
done
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
