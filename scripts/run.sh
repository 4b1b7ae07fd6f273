#!/usr/bin/env bash
# Builds the client and the demo address server, starts the server on 127.0.0.1:1024
# (the client's default port) and then the client; the server stops when the client
# window is closed.
#
#   scripts/run.sh                       the built-in sample directory
#   scripts/run.sh --generate 85,1800,10,20   any address-server options go to the server
#
# Installs missing Debian packages first (scripts/deps.sh), builds the release preset
# (build-release/).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"
port=1024

"$root/scripts/deps.sh"

# Everything the package holds, so that cpack in build-release/ afterwards packs a
# whole tree (the manual pages and the changelog are built, not copied).
(cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target address-server address-client package_docs)

server_bin="$build/server/address-server"
client_bin="$(find "$build" -type f -name address-client -perm -u+x -print -quit)"
if [ -z "$client_bin" ]; then
    echo "run.sh: the build made no address-client executable" >&2
    exit 1
fi

# Something already answering on the port: say so instead of starting a second server.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run.sh: port $port on 127.0.0.1 is already taken by another program." >&2
    echo "        Stop it (or the address server left running), then run this again." >&2
    exit 1
fi

log="$(mktemp -d)"
server_pid=""
tail_pid=""
stop_server() {
    [ -z "$tail_pid" ] || kill "$tail_pid" 2>/dev/null || true
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$log"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

"$server_bin" --port "$port" "$@" >"$log/out" 2>"$log/err" &
server_pid=$!

# Wait until it serves (its first output line), or until it gives up.
for _ in $(seq 1 300); do
    if grep -q '^listening on ' "$log/out" 2>/dev/null; then
        break
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
        wait "$server_pid" 2>/dev/null || true
        server_pid=""
        cat "$log/err" >&2
        echo "run.sh: the address server did not start (is port $port taken?)" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^listening on ' "$log/out"; then
    echo "run.sh: the address server did not start within 30 s" >&2
    exit 1
fi
echo "run.sh: the address server is $(head -n1 "$log/out"); starting the client"
# The server's notes on bad requests show in this terminal while the client runs.
tail -n +1 -f "$log/err" >&2 &
tail_pid=$!

status=0
"$client_bin" || status=$?
exit "$status"
