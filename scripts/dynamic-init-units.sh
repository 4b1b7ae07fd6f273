#!/usr/bin/env bash
# Fails where a batch of the program's sources (a unity build's object) initializes a
# global at run time. The sanitizer build compiles the program's sources in batches,
# and AddressSanitizer's check of the order in which globals start up sees one unit
# reading another's global before it is set only across units: inside a batch, the
# files' order decides, and an order a build of single files does not keep goes unseen.
# A source that needs such a global is kept out of the batches
# (SKIP_UNITY_BUILD_INCLUSION), so the check sees every global as before.
# A batch's object is what counts: a global one file reads from another before it is
# set is set at run time, and its batch then has an initializer; one the compiler sets
# in the batch's object instead (a constant the batch holds whole) has no order to get
# wrong.
#
#   scripts/dynamic-init-units.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: scripts/dynamic-init-units.sh BUILD_DIR (a built tree)" >&2
    exit 2
fi
[ -f "$1/compile_commands.json" ] || {
    echo "dynamic-init-units.sh: no $1/compile_commands.json" >&2
    exit 2
}
# The batches the tree's configuration compiles, not what an earlier one left there.
mapfile -t batches < <(grep -o '"file": "[^"]*/Unity/unity_[^"]*"' "$1/compile_commands.json" |
    sed 's/^"file": "\(.*\)"$/\1.o/' | sort -u)
if [ ${#batches[@]} -eq 0 ]; then
    echo "dynamic-init-units.sh: no batches under $1; nothing to check"
    exit 0
fi
build=$(cd "$1" && pwd)
found=0
for object in "${batches[@]}"; do
    if [ ! -f "$object" ]; then
        echo "dynamic-init-units.sh: ${object#"$build"/} was not built; build the tree first" >&2
        found=1
        continue
    fi
    # A unit's initializer of its globals, as GCC and clang both name it.
    if nm "$object" | grep ' _GLOBAL__sub_I_' >/dev/null; then
        echo "dynamic-init-units.sh: ${object#"$build"/} initializes a global at run time; keep its source" \
            "out of the batches (SKIP_UNITY_BUILD_INCLUSION) so that the order check sees it:" >&2
        grep -o '^#include "[^"]*"' "${object%.o}" | sed 's/^#include /    /' >&2 || true
        found=1
    fi
done
[ $found -eq 0 ] && echo "dynamic-init-units.sh: ${#batches[@]} batches, none initializes a global at run time"
exit $found
