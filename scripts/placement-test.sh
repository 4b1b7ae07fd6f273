#!/usr/bin/env bash
# Runs the window's placement test under a virtual X server (Xvfb) with a real window
# manager (openbox), on a screen of the given size at the given Qt scale factor:
#
#   scripts/placement-test.sh WIDTHxHEIGHT SCALE TEST_BINARY
#
# openbox is given a title bar of about 40 pixels, as a desktop with a large title
# font has, well beyond the frame the window was designed in. Exits with 77 (which
# ctest counts as skipped) where Xvfb, xauth or openbox is not installed
# (scripts/deps.sh installs them).
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: placement-test.sh WIDTHxHEIGHT SCALE TEST_BINARY" >&2; exit 2; }
size="$1"
scale="$2"
binary="$3"

for tool in xvfb-run Xvfb xauth openbox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "placement-test.sh: $tool is not installed; skipped (scripts/deps.sh installs it)"
        exit 77
    fi
done


# Under AddressSanitizer: the X platform's keyboard library (libxkbcommon-x11) hands
# strndup names that end at their length, not at a NUL, which the strict string
# checks read past; the bound strndup honours is checked all the same.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi

export RC="$(cd "$(dirname "$0")" && pwd)/openbox-rc.xml" BINARY="$binary"
export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale"
xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    set -u
    openbox --config-file "$RC" >/dev/null 2>&1 &
    wm=$!
    # The test waits for the frame itself; this only spares it a window mapped
    # before the manager runs.
    sleep 0.5
    "$BINARY"
    rc=$?
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    exit $rc
'
