#!/usr/bin/env bash
# Saves a picture of the client's window, so anyone can look at it without a
# display: the demo server and the real window run under a virtual X server (Xvfb),
# and the whole screen is saved as a PNG.
#
#   scripts/screenshot.sh [--screen WxH] [--scale F] [--framed | --maximized]
#                         [--find TEXT | --slow-load] [OUT.png]
#
#   (no option)    the window as it starts               default OUT: build-release/screenshot.png
#   --screen WxH   the virtual screen's size in pixels (default 1024x800)
#   --scale F      Qt's scale factor for the client (QT_SCALE_FACTOR), e.g. 1.5
#   --framed       under a window manager (openbox) that frames the window with a title
#                  bar of about 40 pixels and leaves its place and size to it
#   --maximized    under a window manager that gives the window the whole screen
#   --find TEXT    from the keyboard, as a user would: the port typed in and Enter
#                  (connects), F5 (loads the tree), Ctrl+F and TEXT typed into the
#                  tree's find field
#   --slow-load    a national tree over a slow link (the server sends 256 KiB every
#                  100 ms), caught a few seconds into its arrival: the status line
#                  shows its progress
#
# Builds address-client and address-server into $BUILD_DIR (default build-release/,
# the release preset) when needed. Installs missing Debian packages first (scripts/deps.sh, and
# ImageMagick for the PNG when it is missing).
set -euo pipefail

maximized=""
framed=""
screen="1024x800"
scale=""
find_text=""
slow_load=""
out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --maximized) maximized=1 ;;
        --framed) framed=1 ;;
        --screen)
            [ $# -ge 2 ] || { echo "screenshot.sh: --screen wants WIDTHxHEIGHT" >&2; exit 2; }
            screen="$2"
            shift
            ;;
        --scale)
            [ $# -ge 2 ] || { echo "screenshot.sh: --scale wants a factor" >&2; exit 2; }
            scale="$2"
            shift
            ;;
        --find)
            [ $# -ge 2 ] || { echo "screenshot.sh: --find wants a text" >&2; exit 2; }
            find_text="$2"
            shift
            ;;
        --slow-load) slow_load=1 ;;
        -*) echo "screenshot.sh: unknown option $1" >&2; exit 2 ;;
        *) out="$1" ;;
    esac
    shift
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-release}"
out="${out:-$build/screenshot.png}"
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"

"$root/scripts/deps.sh"
if ! dpkg-query -W -f='${Status}' imagemagick 2>/dev/null | grep -q 'install ok installed'; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends imagemagick
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ -n "${BUILD_DIR:-}" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    else
        (cd "$root" && cmake --preset release >/dev/null)
    fi
fi
cmake --build "$build" --target address-server address-client >/dev/null

server_bin="$(find "$build" -type f -name address-server -perm -u+x -print -quit)"
client_bin="$(find "$build" -type f -name address-client -perm -u+x -print -quit)"
if [ -z "$server_bin" ] || [ -z "$client_bin" ]; then
    echo "screenshot.sh: the build made no address-server or address-client executable" >&2
    exit 1
fi

# Everything below runs inside the virtual display; it stops what it started.
export SERVER_BIN="$server_bin" CLIENT_BIN="$client_bin" OUT="$out" MAXIMIZED="$maximized" FIND_TEXT="$find_text" \
    SLOW_LOAD="$slow_load" FRAMED="$framed" SCALE="$scale" OPENBOX_RC="$root/scripts/openbox-rc.xml"
xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
    set -euo pipefail
    work="$(mktemp -d)"
    server_pid=""
    client_pid=""
    wm_pid=""
    # From the keyboard, as a user would: the port of the server, "Соединение",
    # "Загрузить".
    connect_and_load() {
        # The keyboard goes to the window, whose host field has the focus at start.
        xdotool windowfocus --sync "$1"
        sleep 0.3
        # Shift+Tab wraps round to the port field, the last in the tab order.
        xdotool key --delay 80 shift+Tab ctrl+a
        xdotool type --delay 80 "$port"
        xdotool key Return
        sleep 1
        # F5 loads the tree from anywhere in the window.
        xdotool key F5
    }
    cleanup() {
        [ -z "$client_pid" ] || kill "$client_pid" 2>/dev/null || true
        [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
        [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
        wait 2>/dev/null || true
        rm -rf "$work"
    }
    trap cleanup EXIT

    # A port of its own choosing: nothing here depends on a port being free.
    server_args=()
    [ -z "$SLOW_LOAD" ] || server_args=(--generate 85,1800,10,20 --chunk 262144 --pause-ms 100)
    "$SERVER_BIN" --port 0 "${server_args[@]}" >"$work/server.out" 2>"$work/server.err" &
    server_pid=$!
    for _ in $(seq 1 300); do
        grep -q "^listening on" "$work/server.out" && break
        sleep 0.1
    done
    port="$(sed -n "s/^listening on .*:\([0-9]*\)$/\1/p" "$work/server.out")"
    [ -n "$port" ] || { echo "screenshot.sh: the demo server did not start" >&2; cat "$work/server.err" >&2; exit 1; }

    if [ -n "$FRAMED" ]; then
        openbox --config-file "$OPENBOX_RC" >"$work/wm.out" 2>&1 &
        wm_pid=$!
        sleep 0.5
    fi
    if [ -n "$MAXIMIZED" ]; then
        # It gives every application window the whole screen, with a title bar.
        matchbox-window-manager -use_titlebar yes >"$work/wm.out" 2>&1 &
        wm_pid=$!
        sleep 0.5
    fi

    if [ -n "$SCALE" ]; then export QT_SCALE_FACTOR="$SCALE"; fi
    QT_QPA_PLATFORM=xcb "$CLIENT_BIN" >"$work/client.out" 2>&1 &
    client_pid=$!

    # Give the window time to appear and paint; give up if the client died.
    for _ in $(seq 1 30); do
        sleep 0.1
        kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.out" >&2; exit 1; }
    done
    window="$(xdotool search --sync --name "^Form1\$" | head -n 1)"

    if [ -n "$SLOW_LOAD" ]; then
        connect_and_load "$window"
        # A few seconds into an answer of about eleven.
        sleep 3
    fi
    if [ -n "$FIND_TEXT" ]; then
        connect_and_load "$window"
        sleep 1
        xdotool key ctrl+f
        sleep 0.3
        xdotool type --delay 150 "$FIND_TEXT"
    fi
    sleep 1
    kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.out" >&2; exit 1; }
    xwd -root -silent | convert xwd:- "png:$OUT"
'
echo "screenshot.sh: saved $out"
