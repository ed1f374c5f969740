#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the fuzzers need.
# Idempotent and non-interactive; run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git python3
  libfreetype-dev libharfbuzz-dev libicu-dev libpugixml-dev libfast-float-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev libcli11-dev zlib1g-dev
  clang libclang-rt-dev time chromium fonts-dejavu-core
  # Noto Sans Arabic, for the font_subset tests' Arabic joining and marks.
  fonts-noto-core fonts-noto-cjk fonts-symbola
  # The other browsers of browser_driver: Firefox (Marionette), WebKitGTK's WebDriver with the
  # MiniBrowser of its library, and the virtual X display that MiniBrowser needs.
  firefox-esr webkit2gtk-driver xvfb
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
