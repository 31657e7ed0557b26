#!/usr/bin/env bash
# kalmo-admin index over an index that exists: a live index of another table
# is left as it is unless --replace is given, an index another station holds
# open is left as it is even so, and check names the mismatch.
# Usage: index_guard.sh KALMO_ADMIN MAINT_STATION
set -uo pipefail
ADMIN=$(realpath "$1")
STATION=$(realpath "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail=0
KALMO_ADMIN_PASSWORD=pw12 "$ADMIN" init --demo 30 site >/dev/null 2>&1 || { echo "FAIL: init"; exit 1; }
cd site
cp WData.NTX "$WORK/live.ntx"

# Company's code index written over the weighings' index: refused, untouched.
err=$("$ADMIN" index Company.DBF CODE WData.NTX 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] || { echo "FAIL: index over another table's index exited $rc"; fail=1; }
grep -q "belongs to another table" <<<"$err" || { echo "FAIL: refusal said '$err'"; fail=1; }
cmp -s WData.NTX "$WORK/live.ntx" || { echo "FAIL: the live index was changed"; fail=1; }

# check names the mismatch of an index and a table.
out=$("$ADMIN" check Company.DBF WData.NTX 2>&1); rc=$?
[ $rc -eq 1 ] && grep -q "belongs to another table" <<<"$out" || { echo "FAIL: check said ($rc) '$out'"; fail=1; }

# --replace builds over it all the same (here over a copy).
cp WData.NTX "$WORK/copy.ntx"
"$ADMIN" index --replace Company.DBF CODE "$WORK/copy.ntx" >/dev/null 2>&1 || { echo "FAIL: --replace refused"; fail=1; }
"$ADMIN" check Company.DBF "$WORK/copy.ntx" >/dev/null 2>&1 || { echo "FAIL: the replaced index does not check"; fail=1; }

# An index that another station holds open is left as it is, --replace or not.
coproc HOLD { exec "$STATION" hold WData.DBF WData.NTX; }
hold_pid=$HOLD_PID  # bash unsets HOLD_PID as soon as the station ends
read -r -t 30 started <&"${HOLD[0]}"
[ "${started:-}" = start ] || { echo "FAIL: the holding station did not start"; fail=1; }
err=$("$ADMIN" index --replace Company.DBF CODE WData.NTX 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] || { echo "FAIL: index over a held index exited $rc"; fail=1; }
grep -q "in use by another station" <<<"$err" || { echo "FAIL: refusal of a held index said '$err'"; fail=1; }
cmp -s WData.NTX "$WORK/live.ntx" || { echo "FAIL: the held index was changed"; fail=1; }
echo >&"${HOLD[1]}"
wait "$hold_pid" 2>/dev/null || true

# The table's own index is rebuilt as before, and checks.
"$ADMIN" index WData.DBF 'dtos(date)+time+ticket' WData.NTX >/dev/null 2>&1 || { echo "FAIL: own index refused"; fail=1; }
"$ADMIN" check WData.DBF WData.NTX >/dev/null 2>&1 || { echo "FAIL: the rebuilt index does not check"; fail=1; }

[ $fail -eq 0 ] && echo "index guard: another table's index and a held index kept, --replace and the own index built"
exit $fail
