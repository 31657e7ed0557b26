#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d)"
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 900

# The Debian package from the same build: installed into a fresh root and run
# from there, lintian, the desktop entry.
cd ..
scripts/package.sh --check build
