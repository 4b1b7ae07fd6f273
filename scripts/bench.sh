#!/usr/bin/env bash
# Builds the benchmark and the demo server in Release and runs the benchmark: the
# client against a bare socket client and a straightforward port, on answers of
# 1.7 million tree lines and of 100,000 houses. Takes about a minute of
# wall time and up to 2 GB of memory (the straightforward port's share).
#
#   scripts/bench.sh                 every figure
#   scripts/bench.sh --runs 3        any address-bench options go to the benchmark
#
# Installs missing Debian packages first (scripts/deps.sh), builds the release preset
# (build-release/).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"

"$root/scripts/deps.sh"

(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target address-bench address-server)

# The benchmark starts and stops its own servers on free ports of 127.0.0.1.
QT_QPA_PLATFORM=offscreen exec "$build/bench/address-bench" --server "$build/server/address-server" "$@"
