#!/usr/bin/env bash
# kalmo --help / --version and every kalmo-admin --help: on standard output,
# exit status 0, no display needed and no file made in the working folder.
# Usage: command_lines.sh KALMO KALMO_ADMIN
set -uo pipefail
KALMO=$(realpath "$1")
ADMIN=$(realpath "$2")
fail=0
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# No display of any kind.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

check() {  # check EXPECTED-TEXT COMMAND...
  local want=$1; shift
  local out err rc
  out=$("$@" 2>"$WORK.err"); rc=$?
  err=$(cat "$WORK.err"); rm -f "$WORK.err"
  if [ $rc -ne 0 ]; then echo "FAIL: $* exited $rc: $err"; fail=1; return; fi
  if ! grep -qF -- "$want" <<<"$out"; then echo "FAIL: $* printed '$out' (stderr '$err'), wanted '$want'"; fail=1; fi
  if [ -n "$(ls -A "$WORK")" ]; then echo "FAIL: $* made files: $(ls -A "$WORK")"; fail=1; rm -rf "${WORK:?}"/* "$WORK"/.[!.]* 2>/dev/null; fi
}

check "usage: kalmo" "$KALMO" --help
check "usage: kalmo" "$KALMO" -h
check "kalmo 0." "$KALMO" --version
check "commands:" "$ADMIN" --help
for cmd in $("$ADMIN" --help | sed -n 's/^  \([a-z-]*\) .*/\1/p'); do
  check "usage: kalmo-admin $cmd" "$ADMIN" "$cmd" --help
done
# The commands handed to kalmo-admin-qt are there too.
for cmd in init eval report ticket dump pack; do
  "$ADMIN" --help | grep -q "^  $cmd " || { echo "FAIL: kalmo-admin --help does not list $cmd"; fail=1; }
done
# A usage error still goes to standard error with status 2.
out=$("$ADMIN" 2>/dev/null); rc=$?
[ $rc -eq 2 ] && [ -z "$out" ] || { echo "FAIL: kalmo-admin without a command: status $rc, stdout '$out'"; fail=1; }
[ $fail -eq 0 ] && echo "command lines: all help on standard output"
exit $fail
