#!/usr/bin/env bash
# Runs every test binary of a build once as a whole process, then the connection's
# and the window's tests under valgrind memcheck. ctest starts a process for each
# test, which hides what one test leaves behind for the next (a socket freed while
# still in use crashed only the second test after it); and Debian's Qt is not built
# with AddressSanitizer, so a freed object read inside Qt shows only under valgrind.
# Any failing binary or any memcheck error fails the run. Runs JOBS (default: every
# core) of them at once, each single-threaded.
#
# Given a second tree, the sanitizer build, only the binaries that must run
# uninstrumented run whole from the first (the list below); every other one runs whole
# from the sanitizer build, under the sanitizer test preset's settings, which sees more
# there than an uninstrumented run would. Every binary still runs once as a whole
# process, from one tree or the other.
#
#   [JOBS=N] scripts/memcheck.sh BUILD_DIR [SANITIZER_BUILD_DIR]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -d "$1/tests" ] || { [ $# -eq 2 ] && [ ! -d "$2/tests" ]; }; then
    echo "usage: scripts/memcheck.sh BUILD_DIR [SANITIZER_BUILD_DIR] (configured and built trees)" >&2
    exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
sanitized=""
[ $# -lt 2 ] || sanitized="$(cd "$2" && pwd)"
export QT_QPA_PLATFORM=offscreen

# From the system's temporary directory: the use after free above crashed from there
# every time and passed from the source tree.
cd "${TMPDIR:-/tmp}"

jobs=${JOBS:-$(nproc)}
logs=$(mktemp -d "${TMPDIR:-/tmp}/memcheck.XXXXXX")
trap 'rm -rf "$logs"' EXIT
failed=()

# run NAME COMMAND...: in the background, at most $jobs at once, its output kept in a
# log of its own and shown when it fails.
pids=()
names=()
run() {
    local name=$1
    shift
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    "$@" >"$logs/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
}
collect() {
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            echo "   passed: ${names[$i]}"
        else
            echo "== ${names[$i]} FAILED; its output ends:"
            tail -n 60 "$logs/${names[$i]}.log"
            failed+=("${names[$i]}")
        fi
    done
    pids=()
    names=()
}

# One queue, $jobs at a time, the longest first: the window's tests under valgrind take
# as long as everything else together.
echo "== net_tests and app_tests under valgrind memcheck, and every test binary as one process; $jobs at a time"

# Only these two: they drive the connection and the window, where Qt's objects are
# freed and used; the others would take most of the run's time under valgrind. Of the
# window's tests, those that push hundreds of megabytes or thousands of sequences
# through the same paths as the rest are left to the sanitizer build: under valgrind
# they alone took minutes, and CI runs on two cores.
for name in app_tests net_tests; do
    filter="*"
    if [ "$name" = app_tests ]; then
        filter="-WindowTest.AnAnswerThatNeverEndsIsDroppedOnceAndTheNextIsShown:ReadLog.ShowsTheLinesOfEveryReadAndAnEmptyLineAfterEach"
        filter+=":Events/StatusLineTable.SaysWhatHappenedAfterEachStep/AnswerOverTheBound"
    fi
    bin="$(find "$build/tests" -type f -perm -u+x -name "$name" -print -quit)"
    if [ -z "$bin" ]; then
        echo "memcheck.sh: $name was not built" >&2
        failed+=("$name (missing)")
        continue
    fi
    # Qt compiles regular expressions (the file dialog's name filters among them) to
    # machine code at run time, which memcheck cannot follow: every jump in it reads as
    # depending on an unset value. Under valgrind they run interpreted, as Qt provides.
    run "$name under valgrind" env QT_ENABLE_REGEXP_JIT=0 valgrind --tool=memcheck --error-exitcode=99 --num-callers=40 \
        --leak-check=full --errors-for-leak-kinds=definite \
        --suppressions="$root/scripts/valgrind.supp" \
        "$bin" --gtest_brief=1 --gtest_filter="$filter"
done

# What runs whole from the first tree when the sanitizer build is given too: the two
# above, which valgrind runs, and the binaries holding tests the sanitizers skip (the
# address space under a limit, resident sizes, a descriptor limit); and the protocol's,
# whose tests take minutes under the sanitizers, where ctest runs each alone. The soak
# run is a binary of its own; its memory figures are read only here.
uninstrumented=" app_tests net_tests soak_test platform_tests logstore_tests protocol_tests "
mapfile -t binaries < <(find "$build/tests" -type f -perm -u+x \( -name '*_tests' -o -name soak_test \) | sort)
if [ ${#binaries[@]} -eq 0 ]; then
    echo "memcheck.sh: no test binaries under $build/tests" >&2
    exit 1
fi
for bin in "${binaries[@]}"; do
    name=$(basename "$bin")
    [ -z "$sanitized" ] || [[ "$uninstrumented" == *" $name "* ]] || continue
    run "$name" "$bin" --gtest_brief=1
done
if [ -n "$sanitized" ]; then
    # What ctest would set for the sanitizer suite: the same stop at the first report,
    # the same leak suppressions.
    mapfile -t sanitizer_env < <(python3 - "$root" <<'EOF'
import json
import sys

root = sys.argv[1]
presets = {p["name"]: p for p in json.load(open(root + "/CMakePresets.json"))["testPresets"]}
environment = {}


def collect(name):
    preset = presets[name]
    inherits = preset.get("inherits", [])
    for parent in [inherits] if isinstance(inherits, str) else inherits:
        collect(parent)
    environment.update(preset.get("environment", {}))


collect("asan")
for key, value in environment.items():
    print(key + "=" + value.replace("${sourceDir}", root))
EOF
    )
    have=" ${binaries[*]##*/} "
    for name in $uninstrumented; do
        [[ "$have" == *" $name "* ]] || failed+=("$name (missing)")
    done
    mapfile -t more < <(find "$sanitized/tests" -type f -perm -u+x \( -name '*_tests' -o -name soak_test \) | sort)
    for bin in "${more[@]}"; do
        name=$(basename "$bin")
        [[ "$uninstrumented" == *" $name "* ]] && continue
        run "$name (sanitizers)" env "${sanitizer_env[@]}" "$bin" --gtest_brief=1
    done
fi

collect

if [ ${#failed[@]} -ne 0 ]; then
    printf 'memcheck.sh: failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "memcheck.sh: every test binary passed as one process, and under valgrind with no errors"
