#!/usr/bin/env bash
# Installs, builds and runs Kalmo on a demo installation.
# The first run creates the installation in ./demo (200 demo weighings) and
# prints the administrator's password once; set KALMO_ADMIN_PASSWORD (1 to 6
# characters) beforehand to choose it yourself. Later runs reuse ./demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build

DEMO="$PWD/demo"
if [ ! -e "$DEMO/KALMO.INI" ]; then
  if [ -e "$DEMO" ] && [ -n "$(ls -A "$DEMO")" ]; then
    echo "run.sh: $DEMO exists but holds no installation; move it away first." >&2
    exit 1
  fi
  build/tools/kalmo-admin init "$DEMO" --demo 200
  if [ -n "${KALMO_ADMIN_PASSWORD:-}" ]; then
    echo "Log in as ADMIN with the password of KALMO_ADMIN_PASSWORD."
  else
    echo "Log in as ADMIN with the password printed above (it is not shown again)."
  fi
fi

# The working folder holds the main picture, the welcome sound and Error.log.
cd "$DEMO"
exec "$OLDPWD/build/src/app/main/kalmo" "$DEMO/KALMO.INI"
