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
# Each fuzz target replays its seeds once (site files, demo layouts and the
# inputs of faults it found before); a sanitizer report fails the run.
replay() {
  local target=$1 dir=$2
  [ -d "$dir" ] || return 0
  QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=fuzz/lsan.supp \
    "build-fuzz/fuzz/$target" "$dir"/* >"build-fuzz/$target-replay.log" 2>&1 \
    || { cat "build-fuzz/$target-replay.log"; echo "$target: a seed fails" >&2; exit 1; }
}
replay fuzz_dbf_ntx build-fuzz/fuzz/seeds/fuzz_dbf_ntx
replay fuzz_settings fuzz/seeds/fuzz_settings
replay fuzz_layout fuzz/seeds/fuzz_layout
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d)"
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 900

# The Debian package from the same build: installed into a fresh root and run
# from there, lintian, the desktop entry.
cd ..
scripts/package.sh --check build
