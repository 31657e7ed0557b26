#!/usr/bin/env bash
# A site as a real installation uses it. Root makes it with umask 022 for a
# group of operators; two operators of the group, each with umask 077, use it
# in turn: every file opens read-write for them, tickets and reports run, and
# each can use (open, pack) what the other's run made. An account outside
# the group, which may only read the site, runs a report and a ticket copy
# into PDF files and writes nothing into the site.
# Usage: site_access.sh KALMO_ADMIN      (needs root: it makes the accounts)
set -uo pipefail
ADMIN=$(realpath "$1")
if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
  echo "needs root with useradd and runuser"; exit 77
fi

TAG=k$$
G=${TAG}g        # the operators' group
A=${TAG}a        # operator one
B=${TAG}b        # operator two
R=${TAG}r        # outside the group: may read the site only
TMP=$(mktemp -d)
cleanup() {
  for u in "$A" "$B" "$R"; do userdel "$u" 2>/dev/null; done
  groupdel "$G" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT
chmod 755 "$TMP"
groupadd "$G" || exit 1
useradd -M -N -G "$G" "$A" && useradd -M -N -G "$G" "$B" && useradd -M -N "$R" || exit 1
for u in "$A" "$B" "$R"; do mkdir -p "$TMP/home-$u" && chown "$u" "$TMP/home-$u"; done

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# as USER COMMAND...: runs as USER with umask 077 in a clean environment.
as() {
  local u=$1; shift
  (cd "$TMP/home-$u" && runuser -u "$u" -- env -i PATH=/usr/bin:/bin HOME="$TMP/home-$u" LANG=C.UTF-8 \
     sh -c 'umask 077; exec "$@"' sh "$@")
}
# Every entry of the site belongs to the group with group access, setgid folders.
check_access() {
  local when=$1 bad
  bad=$(find "$SITE" \( ! -group "$G" \) -o \( -type f ! -perm -0060 \) -o \( -type d ! -perm -2070 \))
  [ -z "$bad" ] || fail "$when: without the group's access: $(echo $bad | head -c 600)"
}
snapshot() {
  (cd "$SITE" && find . -printf '%p %y %s %m %u %g %T@ %C@\n' | sort && find . -type f -exec md5sum {} + | sort)
}

SITE="$TMP/site"
INI="$SITE/KALMO.INI"
(umask 022 && KALMO_ADMIN_PASSWORD=ab12cd "$ADMIN" init "$SITE" --demo 5 --group "$G" >/dev/null) \
  || { fail "kalmo-admin init"; exit 1; }
check_access "after init as root with umask 022"
[ -z "$(find "$SITE" ! -user root)" ] || fail "init made files not owned by root"

for u in "$A" "$B"; do
  mkdir -p "$TMP/out-$u" && chown "$u" "$TMP/out-$u"
  # Every file opens read-write (what the other operator made included).
  find "$SITE" -type f -print0 >"$TMP/files"
  as "$u" sh -c 'while IFS= read -r -d "" f; do exec 3<>"$f" || { echo "$f"; exit 1; }; exec 3>&-; done' \
    <"$TMP/files" >"$TMP/denied" 2>&1 || fail "$u cannot open read-write: $(cat "$TMP/denied")"
  as "$u" "$ADMIN" ticket --ini "$INI" 1 --pdf "$TMP/out-$u/ticket.pdf" || fail "$u: ticket --pdf"
  [ -s "$TMP/out-$u/ticket.pdf" ] || fail "$u: no ticket PDF"
  as "$u" "$ADMIN" report --ini "$INI" R01 --from 01/01/2000 --to 31/12/2099 --pdf "$TMP/out-$u/r01.pdf" \
    || fail "$u: report R01"
  [ -s "$TMP/out-$u/r01.pdf" ] || fail "$u: no report PDF"
  # Rewrites: the packed table and its index are new files of this operator.
  as "$u" "$ADMIN" pack "$SITE/COMPANY.DBF" "$SITE/COMPANY.NTX" >/dev/null || fail "$u: pack COMPANY"
  as "$u" "$ADMIN" index "$SITE/WDATA.DBF" TICKET "$SITE/work/BYTICKET.NTX" >/dev/null \
    || fail "$u: index into the work folder"
  [ "$(stat -c %U "$(find "$SITE" -maxdepth 1 -iname company.dbf)")" = "$u" ] || fail "$u: the packed table is not a new file of $u"
  check_access "after $u's run with umask 077"
done

# The account outside the group: a report and a ticket copy, nothing written.
mkdir -p "$TMP/out-$R" && chown "$R" "$TMP/out-$R"
before=$(snapshot)
as "$R" "$ADMIN" report --ini "$INI" S01 --from 01/01/2000 --to 31/12/2099 --pdf "$TMP/out-$R/s01.pdf" \
  || fail "read-only account: report S01"
[ -s "$TMP/out-$R/s01.pdf" ] || fail "read-only account: no report PDF"
as "$R" "$ADMIN" report --ini "$INI" R01 --from 01/01/2000 --to 31/12/2099 --csv "$TMP/out-$R/r01.csv" \
  || fail "read-only account: report R01 as CSV"
as "$R" "$ADMIN" ticket --ini "$INI" 1 --pdf "$TMP/out-$R/ticket.pdf" || fail "read-only account: ticket --pdf"
[ -s "$TMP/out-$R/ticket.pdf" ] || fail "read-only account: no ticket PDF"
after=$(snapshot)
[ "$before" = "$after" ] || fail "the read-only account's runs changed the site:
$(diff <(echo "$before") <(echo "$after") | head -20)"
# Its private work folders are gone again.
left=$(find /tmp "${TMPDIR:-/tmp}" -maxdepth 1 -user "$R" 2>/dev/null)
[ -z "$left" ] || fail "the read-only account left behind: $left"

[ $fails -eq 0 ] && echo "site access: operators share the site; the read-only account wrote nothing"
[ $fails -eq 0 ]
