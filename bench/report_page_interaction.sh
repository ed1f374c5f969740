#!/usr/bin/env bash
# How quickly the report page answers in headless Chromium, against its goals on a page of N real UI
# strings (bench/real_strings.py; default 20000): a scroll step of the table of all rows within
# 50 ms, sorting the table within 200 ms, changing the worst rows' scale or mode within 100 ms
# (medians, each to the first frame that shows the result; build/bin/report_page_interaction). Opening a
# row of the table that is not among the worst rows (its detail loaded from detail/) is timed too.
# Usage: bench/report_page_interaction.sh [ROUNDS] [N]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
n=${2:-20000}
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target t2_explore report_page_interaction >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/real_strings.py "$n" "$work/strings.json" >/dev/null
build/bin/t2_explore --drawlist "$work/strings.json" --out "$work/out" >/dev/null
echo "$n real strings: $(build/bin/report_page_interaction "$work/out/index.html" "$rounds")"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
