#!/usr/bin/env bash
# Direct printing through the print system: CUPS with Debian's cups-pdf
# virtual printer as the default printer, which leaves every printed page as a
# PDF file in ~/PDF. Starts the scheduler when none runs (and stops it again
# by its process id), adds the printer when it is missing, and runs the
# tests that need a printer against it: the direct-printing test of
# test_layout, or the tests a filter names (the printer set-up of
# test_settings).
# Exit 77 (skipped) when CUPS or cups-pdf is missing or cannot be set up.
# Usage: cups_direct.sh PATH/TO/test_binary [GTEST_FILTER]
set -u
test_bin=$1
filter=${2:-DirectPrinting.*}
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
printer=KalmoPDF

if ! command -v lpstat >/dev/null || [ ! -x /usr/sbin/cupsd ] || [ ! -f "$ppd" ]; then
  echo "CUPS with cups-pdf is not installed (packages cups, printer-driver-cups-pdf)"
  exit 77
fi

started=""
cleanup() {
  if [ -n "$started" ]; then
    kill "$started" 2>/dev/null
    wait "$started" 2>/dev/null
  fi
}
trap cleanup EXIT

running() { lpstat -r 2>/dev/null | grep -q "is running"; }
if ! running; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "no print scheduler runs, and only root may start one"
    exit 77
  fi
  /usr/sbin/cupsd -f &
  started=$!
  for _ in $(seq 100); do running && break; sleep 0.1; done
  running || { echo "the print scheduler did not start"; exit 1; }
fi

if ! lpstat -p "$printer" >/dev/null 2>&1; then
  if ! lpadmin -p "$printer" -E -v cups-pdf:/ -P "$ppd" 2>/dev/null; then
    echo "the cups-pdf printer could not be added"
    exit 77
  fi
fi

# The default printer of this user (CUPS takes it from PRINTER), so that the
# system-wide default stays as the machine has it.
export PRINTER=$printer
out="$HOME/PDF"  # cups-pdf's Out folder, ${HOME}/PDF of the job's user
mkdir -p "$out"
KALMO_CUPS_OUT="$out" QT_QPA_PLATFORM=offscreen "$test_bin" --gtest_filter="$filter" \
  2> >(grep -v "Bad bounding box in Type 3 glyph" >&2)
