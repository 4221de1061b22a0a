#!/bin/sh
# Takes a picture of the main window under Xvfb, kept as a CI artifact; not a test.
# Usage: tests/ui/screenshot.sh [build folder] [output picture]
set -eu
BUILD=${1:-build}
OUT=${2:-$BUILD/main-window.png}
BIN=$BUILD/tests/kvx_ui_tests
[ -x "$BIN" ] || { echo "no $BIN: build kvx_ui_tests first" >&2; exit 1; }

# A display number nobody uses.
N=90
while [ -e "/tmp/.X11-unix/X$N" ] || [ -e "/tmp/.X$N-lock" ]; do N=$((N + 1)); done
Xvfb ":$N" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill "$XVFB" 2>/dev/null || true' EXIT INT TERM
i=0
while [ ! -e "/tmp/.X11-unix/X$N" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done

# The start-up test shows the empty main window and holds it while the picture is taken.
# Under AddressSanitizer the X11 libraries trip the strict string check (libxkbcommon-x11 reads
# with strndup past a string's end) and leave libdbus allocations at exit; the same test runs
# under ctest offscreen with every check, so this run leaves those two checks out.
DISPLAY=":$N" QT_QPA_PLATFORM=xcb KVX_UI_TEST_DISPLAY=1 KVX_SCREENSHOT_HOLD_MS=3000 \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0:detect_leaks=0" \
  "$BIN" --gtest_filter='UIStartTest.MainWindowShowsAnEmptyStageAndClosingItEndsTheLoop' \
  >/dev/null &
PROGRAM=$!
# The picture is taken once the 1500 x 795 window is mapped and had a moment to paint.
i=0
until DISPLAY=":$N" xwininfo -root -tree 2>/dev/null | grep -q ' 1500x795+'; do
  [ $i -lt 100 ] || { echo "the main window did not appear" >&2; exit 1; }
  sleep 0.1
  i=$((i + 1))
done
sleep 0.5
mkdir -p "$(dirname "$OUT")"
DISPLAY=":$N" import -window root "$OUT"
wait "$PROGRAM"
echo "$OUT"
