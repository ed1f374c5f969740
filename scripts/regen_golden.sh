#!/usr/bin/env bash
# Rewrites the reviewed copies of the engines' output after an intended change of an engine:
# the painter's glyph runs of the samples and the drift report of the world draw list.
# Review the diff before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target glyph_runs t2_drift
golden=tools/text-export-spike/tests/golden
build/bin/glyph_runs > "$golden/glyph_runs.txt"
if [ -f "$golden/world_report.txt" ] || [ "${1:-}" = "--report" ]; then
  build/bin/t2_drift > "$golden/world_report.txt"
fi
git --no-pager diff --stat -- "$golden"
