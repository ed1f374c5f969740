#!/usr/bin/env bash
# Holds the built-in SVG reader against headless Chromium: builds t2_export and browser_check
# (release preset), exports the drift run's six documents into a temporary folder and compares
# every glyph cluster of every row with the browser's (tools/text-export-spike/examples/
# browser_check.cpp). Exits 1 when reader and browser disagree (beyond the goal, or a row that
# cannot be paired, whose clusters differ, or that was not drawn with the embedded face), 2 when
# the check cannot be made (no browser, the page or its font did not load). Arguments go to the
# check (e.g. --hinting full).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v chromium >/dev/null 2>&1 || { echo "browser_check: chromium is not installed (scripts/setup.sh)" >&2; exit 2; }
cmake --preset release >/dev/null
cmake --build --preset release --target t2_export browser_check
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== t2_export"
build/bin/t2_export "$out"
echo "== browser check"
build/bin/browser_check "$@" "$out"/scale{1,4,8}_{free,pinned}.json
