#!/usr/bin/env bash
# How soon the report page, index.html, is ready in headless Chromium against its goal (loaded, its
# script run and its first views drawn within 2 seconds): makes the page of a world run with
# Chromium as a further reader, then opens it RUNS times (default 3), each in a fresh browser
# (build/bin/report_page_timing), and takes the medians.
# Usage: bench/report_page_load.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
goal_ms=2000
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target t2_explore report_page_timing >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/t2_explore --browsers chromium --out "$work/out" >/dev/null
line=$(build/bin/report_page_timing "$work/out/index.html" "$runs")
shown=$(echo "$line" | sed -E 's/.*on the screen ([0-9]+) ms.*/\1/')
verdict=$(awk -v s="$shown" -v g="$goal_ms" 'BEGIN { print s < g ? "met" : "not met" }')
echo "index.html, $line (goal < ${goal_ms} ms on the screen: ${verdict})"
