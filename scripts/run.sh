#!/usr/bin/env bash
# Installs, builds and runs Kalmo on a demo installation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
build/tools/kalmo-admin eval 'upper("kalmo ") + dtoc(ctod("16/12/26"))'
