#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the release binaries and runs the drift report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target t2_drift
exec build/bin/t2_drift
