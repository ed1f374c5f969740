#!/usr/bin/env bash
# Holds the built-in SVG reader against headless Chromium: builds t2_export (release preset),
# exports the drift run's six documents into a temporary folder and measures every glyph of them
# in the browser (tools/text-export-spike/tests/browser_check.py). Exits non-zero when reader and
# browser disagree by more than the check's goal, or when the check cannot be made (no browser,
# the document's font did not load). Arguments are passed on to the check (e.g. --only scale1_free).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v chromium >/dev/null 2>&1 || { echo "browser_check: chromium is not installed (scripts/setup.sh)" >&2; exit 2; }
cmake --preset release >/dev/null
cmake --build --preset release --target t2_export
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== t2_export"
build/bin/t2_export "$out"
echo "== browser check"
python3 tools/text-export-spike/tests/browser_check.py "$out" "$@"
