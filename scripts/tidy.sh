#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy, where every finding is an error) over the
# project's own .cpp files in a configured build tree, several files at a time.
# The headers are checked through the files that include them; generated files
# (moc, the build tree's own) are left out. The tests are checked without the static
# analyzer (tests/.clang-tidy), which would triple the time.
# The test command checks the programs' own sources (protocol, platform, net,
# codepage, session, findfield, errorreport, log, app, query, server, support, bench,
# fuzz), about a quarter of an hour of one core, most of it the parse of Qt's headers
# and every check's walk over them, once for each batch of files. TIDY_TESTS=1 checks
# the tests too, each file alone, which more than doubles the time.
# Usage: [TIDY_TESTS=1] scripts/tidy.sh [build-dir]   (default: build, as the dev preset makes it;
# the test command checks build-ci, the ci preset's)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
jobs=${JOBS:-$(nproc)}
[ -f "$build/compile_commands.json" ] || {
    echo "tidy: no $build/compile_commands.json; configure first (cmake --preset dev)" >&2
    exit 1
}

root=$(pwd -P)
folders="protocol|platform|net|codepage|session|findfield|errorreport|log|app|query|server|support|bench|fuzz"
[ "${TIDY_TESTS:-0}" = 1 ] && folders="$folders|tests(/[a-z]+)?"
# The files the build compiles in batches are checked in the same batches, each batch
# once (scripts/tidy-batches.py says how; it halves the time).
db=$(mktemp -d "${TMPDIR:-/tmp}/tidy.XXXXXX")
# Inside the tree, so that clang-tidy finds the project's .clang-tidy above them.
batches=$(mktemp -d "$(cd "$build" && pwd -P)/tidy-batches.XXXXXX")
trap 'rm -rf "$db" "$batches"' EXIT
python3 scripts/tidy-batches.py commands "$build/compile_commands.json" "$db/compile_commands.json" "$batches"
run-clang-tidy-14 -quiet -j "$jobs" -p "$db" "^($root/($folders)/[^/]*|$batches/[^/]*)\.cpp\$" 2>&1 |
    python3 scripts/tidy-batches.py place "$batches"
