#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy, where every finding is an error) over the
# project's own .cpp files in a configured build tree, several files at a time.
# The headers are checked through the files that include them; generated files
# (moc, the build tree's own) are left out. The tests are checked without the static
# analyzer (tests/.clang-tidy), which would triple the time.
# The test command checks the programs' own sources (protocol, platform, net,
# codepage, session, findfield, errorreport, log, app, query, server, support, bench,
# fuzz), about half an hour of one core: each file costs its parse of Qt's headers and
# every check's walk over all of them, whatever the header filter reports. TIDY_TESTS=1
# checks the tests too, which doubles the time.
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
# The test binaries of many files compile with GCC's precompiled header, which clang
# cannot read, and a tree built in batches of files (the ci preset) lists each batch,
# not its files: each file is checked as it is written, with its own includes, under
# its batch's command.
db=$(mktemp -d "${TMPDIR:-/tmp}/tidy.XXXXXX")
trap 'rm -rf "$db"' EXIT
python3 - "$build/compile_commands.json" "$db/compile_commands.json" <<'EOF'
import json
import re
import sys

entries = []
for entry in json.load(open(sys.argv[1])):
    command = re.sub(r" -Winvalid-pch| -include [^ ]*/cmake_pch\.hxx", "", entry["command"])
    if "/Unity/unity_" not in entry["file"]:
        entries.append(dict(entry, command=command))
        continue
    with open(entry["file"]) as batch:
        for source in re.findall(r'^#include "([^"]+)"', batch.read(), re.M):
            entries.append(dict(entry, file=source, command=command.replace(entry["file"], source)))
json.dump(entries, open(sys.argv[2], "w"), indent=1)
EOF
run-clang-tidy-14 -quiet -j "$jobs" -p "$db" "^$root/($folders)/[^/]*\.cpp\$"
