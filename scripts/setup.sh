#!/usr/bin/env bash
# Installs what Kalmo needs to build and test (Debian packages), then builds it.
# Usage: scripts/setup.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libsodium-dev
  qt6-l10n-tools  # lrelease compiles the Thai translation of Qt's own dialogs
  libgtest-dev googletest libbenchmark-dev
  libxlsxwriter-dev unzip
  libdeflate-dev  # PDF pages are deflated with it
  clang-16 libclang-rt-16-dev  # the fuzz targets (libFuzzer and the sanitizers)
  fonts-thai-tlwg socat poppler-utils
  cups printer-driver-cups-pdf  # the direct-printing test prints through CUPS to a PDF printer
  pulseaudio pulseaudio-utils  # a private null sink lets the sound tests hear a sound finish
  libpq-dev postgresql  # head-office sync; the tests start a private server
  dbus  # a private message bus carries the clock test's stand-in for the time service
  passwd adduser  # the site tests make operator accounts; the package's postinst makes groups
  dpkg-dev file lintian desktop-file-utils)  # the Debian package and its checks

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

BUILD_DIR="${1:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"
