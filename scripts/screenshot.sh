#!/usr/bin/env bash
# Saves a picture of the client's window as it starts, so anyone can look at it
# without a display: the demo server and the real window run under a virtual X
# server (Xvfb), and the whole screen is saved as a PNG.
#
#   scripts/screenshot.sh [OUT.png]     default: build-release/screenshot.png
#
# Builds address-client and address-server into $BUILD_DIR (default build-release/,
# the release preset) when needed. Installs missing Debian packages first (scripts/deps.sh, and
# ImageMagick for the PNG when it is missing).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-release}"
out="${1:-$build/screenshot.png}"
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"

"$root/scripts/deps.sh"
if ! command -v convert >/dev/null; then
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
export SERVER_BIN="$server_bin" CLIENT_BIN="$client_bin" OUT="$out"
xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
    set -euo pipefail
    work="$(mktemp -d)"
    server_pid=""
    client_pid=""
    cleanup() {
        [ -z "$client_pid" ] || kill "$client_pid" 2>/dev/null || true
        [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
        wait 2>/dev/null || true
        rm -rf "$work"
    }
    trap cleanup EXIT

    # A port of its own choosing: nothing here depends on a port being free.
    "$SERVER_BIN" --port 0 >"$work/server.out" 2>"$work/server.err" &
    server_pid=$!
    QT_QPA_PLATFORM=xcb "$CLIENT_BIN" >"$work/client.out" 2>&1 &
    client_pid=$!

    # Give the window time to appear and paint; give up if the client died.
    for _ in $(seq 1 30); do
        sleep 0.1
        kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.out" >&2; exit 1; }
    done
    sleep 1
    xwd -root -silent | convert xwd:- "png:$OUT"
'
echo "screenshot.sh: saved $out"
