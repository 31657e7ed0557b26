#!/usr/bin/env bash
# Builds the Debian package of Kalmo from a build folder (default: build),
# into BUILD_DIR/package/kalmo_VERSION_ARCH.deb.
# Usage: scripts/package.sh [--check] [BUILD_DIR]
#   --check  also unpacks the package into a fresh root, runs kalmo-admin init
#            and eval from the unpacked files, and checks the package with
#            lintian and its desktop entry with desktop-file-validate.
# The programs must have been built already (scripts/setup.sh, or the test
# command); nothing is rebuilt that is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."

CHECK=0
if [ "${1:-}" = "--check" ]; then CHECK=1; shift; fi
BUILD_DIR="$(cd "${1:-build}" && pwd)"

rm -f "$BUILD_DIR"/package/kalmo_*.deb
# A umask of the builder's own must not reach the files in the package.
(umask 022 && cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
DEB=$(ls "$BUILD_DIR"/package/kalmo_*.deb)
echo "Package: $DEB"
[ "$CHECK" = 1 ] || exit 0

fail() { echo "package check: $*" >&2; exit 1; }
echo "Depends: $(dpkg-deb --field "$DEB" Depends)"
for lib in fonts-thai-tlwg libqt6widgets6 libsodium23 libpq5; do
  dpkg-deb --field "$DEB" Depends | grep -q "$lib" || fail "$lib is not a dependency"
done

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
ROOT="$TMP/root"
dpkg -x "$DEB" "$ROOT"
for prog in kalmo kalmo-admin kalmo-indicator-sim; do
  [ -x "$ROOT/usr/bin/$prog" ] || fail "/usr/bin/$prog is missing"
  if ldd "$ROOT/usr/bin/$prog" | grep -q "not found"; then fail "$prog misses a library"; fi
done

# A new installation made by the installed kalmo-admin, run from an unrelated
# folder so that nothing of the source tree or the build can be found.
SITE="$TMP/site"
(cd "$TMP" && KALMO_ADMIN_PASSWORD=ab12cd "$ROOT/usr/bin/kalmo-admin" init "$SITE" --demo 3) \
  || fail "kalmo-admin init failed"
for f in KALMO.INI bitmaps/MAIN.BMP bitmaps/welcome.bmp sounds/TSound01.wav sounds/loop1.wav; do
  [ -s "$SITE/$f" ] || fail "kalmo-admin init wrote no $f"
done
OUT=$(cd "$TMP" && "$ROOT/usr/bin/kalmo-admin" eval --ini "$SITE/KALMO.INI" "STR(LEN('ไทย'),1)+'/'+ALLTRIM(cDrv1)")
[ "$OUT" = "3/$SITE/" ] || fail "kalmo-admin eval printed '$OUT', expected '3/$SITE/'"
echo "Installed files: kalmo-admin init and eval work"

[ -s "$ROOT/usr/share/kalmo/translations/qt_th.qm" ] || fail "the Thai translation of Qt's dialogs is missing"

DESKTOP="$ROOT/usr/share/applications/kalmo.desktop"
[ -e "$DESKTOP" ] || fail "the desktop entry is missing"
[ -e "$ROOT/usr/share/icons/hicolor/scalable/apps/kalmo.svg" ] || fail "the icon is missing"
desktop-file-validate "$DESKTOP" || fail "kalmo.desktop is not valid"
echo "Desktop entry: kalmo.desktop is valid"

# Errors fail the check; warnings are shown.
lintian --fail-on error --suppress-tags-from-file /dev/null "$DEB" || fail "lintian found errors"
echo "lintian: no errors"
