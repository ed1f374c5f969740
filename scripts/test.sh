#!/usr/bin/env bash
# Sets up a fresh Debian machine, then builds and runs every test: the release build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the check of the built-in SVG reader
# against headless Chromium, and (when clang is present) a short run of every fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

JOBS=$(nproc)
for preset in release asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$JOBS"
done

echo "== browser check"
bash scripts/browser_check.sh

if command -v clang++ >/dev/null 2>&1; then
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
else
  echo "== fuzz: clang is not installed, skipped"
fi
