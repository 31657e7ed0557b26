#!/usr/bin/env bash
# Builds the Debian package of Kalmo from a build folder (default: build),
# into BUILD_DIR/package/kalmo_VERSION_ARCH.deb.
# Usage: scripts/package.sh [--check] [BUILD_DIR]
#   --check  also unpacks the package into a fresh root, runs kalmo-admin init
#            and eval from the unpacked files, and checks the package with
#            lintian and its desktop entry with desktop-file-validate. As root
#            it also runs the package's postinst (the groups kalmo and
#            kalmo-clock), makes a site with umask 022 as a new administrator
#            does and logs in on it offscreen as an operator of the group.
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
[ -e "$ROOT/usr/share/polkit-1/rules.d/50-kalmo-clock.rules" ] || fail "the polkit rule for kalmo-clock is missing"

# As a new administrator: install (the maintainer scripts run on this
# system: they make the groups), make the site as root, add an operator to
# the group, log in as the operator.
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
  dpkg-deb -e "$DEB" "$TMP/control"
  had_group=0; getent group kalmo >/dev/null && had_group=1
  "$TMP/control/postinst" configure || fail "postinst failed"
  "$TMP/control/postinst" configure || fail "postinst failed when run again"
  for g in kalmo kalmo-clock; do getent group "$g" >/dev/null || fail "postinst made no group $g"; done
  OP=kop$$
  useradd -M -N -G kalmo "$OP" || fail "cannot make an operator account"
  trap 'userdel "$OP" 2>/dev/null || true; rm -rf "$TMP"' EXIT
  chmod 755 "$TMP"
  OPSITE="$TMP/opsite"
  (umask 022 && cd "$TMP" && KALMO_ADMIN_PASSWORD=pw12 "$ROOT/usr/bin/kalmo-admin" init "$OPSITE" >/dev/null)     || fail "kalmo-admin init as root failed"
  bad=$(find "$OPSITE" \( ! -group kalmo \) -o \( -type f ! -perm -0060 \) -o \( -type d ! -perm -2070 \))
  [ -z "$bad" ] || fail "the new site is not the group's: $bad"
  mkdir -p "$TMP/home" && chown "$OP" "$TMP/home"
  LOGIN_TEST="$BUILD_DIR/tests/app/test_shell"
  if [ -x "$LOGIN_TEST" ]; then
    (cd "$TMP/home" && runuser -u "$OP" -- env -i PATH=/usr/bin:/bin HOME="$TMP/home" LANG=C.UTF-8        QT_QPA_PLATFORM=offscreen KALMO_LOGIN_SITE="$OPSITE" KALMO_LOGIN_PASSWORD=pw12        sh -c 'umask 077; exec "$@"' sh "$LOGIN_TEST" --gtest_filter='SiteLogin.*' >"$TMP/login.log" 2>&1)       || { cat "$TMP/login.log"; fail "the operator could not log in"; }
    grep -q "PASSED.*1 test" "$TMP/login.log" || { cat "$TMP/login.log"; fail "the login test did not run"; }
    echo "Operator $OP of the group kalmo logged in on a site made by root"
  fi
  # postrm purge keeps a group that still has a member, and removes it then
  # (only when this check made it).
  "$TMP/control/postrm" purge || fail "postrm purge failed"
  getent group kalmo >/dev/null || fail "postrm purge removed the group kalmo while it had a member"
  userdel "$OP"
  if [ "$had_group" = 0 ]; then
    # Renumbered by hand outside the system range, as the README has it.
    gid=2100; while getent group "$gid" >/dev/null; do gid=$((gid + 1)); done
    groupmod -g "$gid" kalmo
    "$TMP/control/postrm" purge || fail "postrm purge failed"
    getent group kalmo >/dev/null && fail "postrm purge left the empty group kalmo"
  fi
fi

DESKTOP="$ROOT/usr/share/applications/kalmo.desktop"
[ -e "$DESKTOP" ] || fail "the desktop entry is missing"
[ -e "$ROOT/usr/share/icons/hicolor/scalable/apps/kalmo.svg" ] || fail "the icon is missing"
desktop-file-validate "$DESKTOP" || fail "kalmo.desktop is not valid"
echo "Desktop entry: kalmo.desktop is valid"

# Errors fail the check; warnings are shown.
lintian --fail-on error --suppress-tags-from-file /dev/null "$DEB" || fail "lintian found errors"
echo "lintian: no errors"
