#!/usr/bin/env bash
# Installs, builds and runs every test. The benchmarks and the fuzz targets
# are compiled too (not run), so that a change cannot break them unseen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cmake -S . -B build -DKALMO_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
# The fuzz targets want clang and a build of their own, instrumented throughout;
# only they are built there.
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALMO_BUILD_FUZZ=ON -DKALMO_BUILD_GUI=ON -DKALMO_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d)"
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 900

# The Debian package from the same build: installed into a fresh root and run
# from there, lintian, the desktop entry.
cd ..
scripts/package.sh --check build
