#!/usr/bin/env bash
# Reads the client's window over the AT-SPI bus, as a screen reader does, with no
# display and no desktop: a virtual X server, a private session bus with its
# accessibility bus, the demo server on a port of its own choosing and the real
# client, then scripts/atspi-dump.py, which prints what it reads and hears.
#
#   scripts/atspi-dump.sh          (BUILD_DIR: default build/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

for p in python3-pyatspi at-spi2-core dbus xvfb xauth; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=" $p"
done
if [ -n "${missing:-}" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target address-server address-client >/dev/null
server_bin="$(find "$build" -type f -name address-server -perm -u+x -print -quit)"
client_bin="$(find "$build" -type f -name address-client -perm -u+x -print -quit)"

export SERVER_BIN="$server_bin" CLIENT_BIN="$client_bin" READER="$root/scripts/atspi-dump.py"
xvfb-run -a -s "-screen 0 1024x800x24" dbus-run-session -- bash -c '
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

    "$SERVER_BIN" --port 0 >"$work/server.out" 2>"$work/server.err" &
    server_pid=$!
    for _ in $(seq 1 50); do
        grep -q "^listening on" "$work/server.out" 2>/dev/null && break
        sleep 0.1
    done
    port="$(sed -n "s/^listening on .*:\([0-9]*\)$/\1/p" "$work/server.out")"
    [ -n "$port" ] || { echo "atspi-dump.sh: the demo server did not start" >&2; exit 1; }

    # Qt joins the accessibility bus only when asked to: a desktop asks through
    # its settings, here the environment does.
    QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$CLIENT_BIN" >"$work/client.out" 2>&1 &
    client_pid=$!
    sleep 1
    kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.out" >&2; exit 1; }
    # The system Python, where the Debian package puts pyatspi.
    ADDRESS_PORT="$port" /usr/bin/python3 "$READER"
'
