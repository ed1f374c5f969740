#!/usr/bin/env bash
# How soon the report page, index.html, is ready in headless Chromium against its goal (loaded, its
# script run and its first views drawn within 2 seconds): the page test opens a world run's page
# and prints its load event, first views and on-screen times; this takes the median of RUNS
# openings (default 3), each in a fresh browser.
# Usage: bench/report_page_load.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
goal_ms=2000
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tes_report_page_test >/dev/null

median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

loads=() readies=() shows=()
for _ in $(seq "$runs"); do
  line=$(build/bin/tes_report_page_test --gtest_filter=ReportPage.LoadsAndDrawsItsFirstViews | grep '^index.html:')
  read -r load ready shown < <(echo "$line" | awk '{ print $5, $11, $17 }')
  loads+=("$load") readies+=("$ready") shows+=("$shown")
done
load=$(printf '%s\n' "${loads[@]}" | median)
ready=$(printf '%s\n' "${readies[@]}" | median)
shown=$(printf '%s\n' "${shows[@]}" | median)
verdict=$(awk -v s="$shown" -v g="$goal_ms" 'BEGIN { print s < g ? "met" : "not met" }')
echo "index.html, median of $runs openings: load event ${load} ms, first views drawn ${ready} ms, on the screen ${shown} ms (goal < ${goal_ms}: ${verdict})"
