#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, clang-tidy over its sources,
# the connection's and the window's tests under valgrind, every test binary as one
# process; then the suite under AddressSanitizer and UndefinedBehaviorSanitizer, each
# test alone; then each fuzz target for a bounded time.
# The configurations are CMakePresets.json's ci (dev's flags with line tables only, the
# program's sources compiled in batches), asan and fuzz (both clang), with warnings as
# errors.
# Installs what is missing first (Debian packages only). Prints each stage's wall time
# as it ends, and all of them at the end.
#
# The normal build is GCC's and the sanitizer build clang's, which compiles the
# instrumented tests about a third faster than GCC does; each is built whole, with its
# compiler's warnings as errors, so both compilers check every source and every test.
# Of the normal build's test binaries, only those that must run uninstrumented run
# there as one process: the ones valgrind runs, and those holding tests the sanitizers
# skip (address-space limits, resident sizes, a descriptor limit). Every other test
# binary runs as one process from the sanitizer build, which sees more there than an
# uninstrumented run would; the protocol's binary, whose tests take minutes under the
# sanitizers, runs whole uninstrumented and each test alone instrumented. memcheck.sh
# holds that list.
# Both builds compile the program's sources in batches of files. The sanitizers' check
# of the order in which globals start up looks across units only, and a batch orders
# its files' globals by itself: a source that sets a global at run time is kept a unit
# of its own, and a stage after the sanitizer build fails where a batch would hide one.
#
# clang-tidy needs nothing but the normal build's compile commands, and the stages after
# it leave much of the machine idle: valgrind runs one binary long after the others are
# done, and the network tests wait on their peers. So it runs beside them at the lowest
# priority, taking only what they leave, and the run waits for it at the end. Its time
# is from its start to its end, beside the others; the wait at the end is printed too.
#
# The normal build's binaries are not run through ctest as well: each runs whole, and
# every test runs alone in the sanitizer build, so a second run of each test alone,
# uninstrumented, would check nothing new.
set -euo pipefail
cd "$(dirname "$0")/.."

export JOBS=${JOBS:-$(nproc)} # JOBS=8 on a shared machine; every script here keeps to it

times=()
# stage NAME COMMAND...: runs the command under a heading and keeps its time.
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@"
    local took=$((SECONDS - start))
    times+=("$(printf '%-40s %3d min %02d s' "$name" $((took / 60)) $((took % 60)))")
    echo "-- $name: $((took / 60)) min $((took % 60)) s"
}
report() {
    local status=$? total=$SECONDS
    # A failure elsewhere leaves nothing to wait for.
    if [ -n "${beside_pid:-}" ]; then
        # It may not have written its group yet.
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            [ -s "$beside_group" ] && break
            sleep 0.2
        done
        kill -- -"$(cat "$beside_group" 2>/dev/null)" 2>/dev/null || true
        rm -f "$beside_log" "$beside_group"
    fi
    echo "== stage times ($JOBS jobs)"
    printf '  %s\n' "${times[@]}"
    printf '  %-40s %3d min %02d s%s\n' "whole" $((total / 60)) $((total % 60)) \
        "$([ $status -eq 0 ] || echo ", FAILED")"
}
trap report EXIT

# build PRESET [TARGET...]: configures and builds the preset, all of it or the targets.
build() {
    local preset=$1
    shift
    # A tree configured before for another compiler (the sanitizer tree was GCC's):
    # CMake deletes its cache and configures it again without the preset's settings,
    # neither its build type nor its sanitizers. The next pass puts them back.
    local configured
    configured=$(cmake --preset "$preset" 2>&1) || {
        echo "$configured"
        return 1
    }
    if [[ "$configured" == *"require your cache to be deleted"* ]]; then
        cmake --preset "$preset" >/dev/null
    fi
    if [ $# -eq 0 ]; then
        cmake --build --preset "$preset" -j "$JOBS"
    else
        cmake --build --preset "$preset" -j "$JOBS" --target "$@"
    fi
}

# beside NAME COMMAND...: starts the command at the lowest priority, in a process group
# of its own, its output kept until it is waited for.
beside() {
    beside_name=$1 beside_start=$SECONDS beside_log=$(mktemp "${TMPDIR:-/tmp}/beside.XXXXXX")
    beside_group=$beside_log.group
    shift
    echo "== $beside_name: begun beside the stages below, at the lowest priority"
    # A session of its own is a scheduling group of its own where the kernel groups
    # them (autogroup), which shares the cores evenly between groups whatever the nice
    # level within each: the group itself is made the lowest.
    # shellcheck disable=SC2016 # expanded by the inner shell
    setsid -w bash -c 'echo $$ >"$0"; [ ! -w /proc/self/autogroup ] || echo 19 >/proc/self/autogroup
        exec nice -n 19 "$@"' "$beside_group" "$@" >"$beside_log" 2>&1 &
    beside_pid=$!
}
# wait_beside: waits for it, shows its output and keeps its time; fails as it failed.
wait_beside() {
    local waited=$SECONDS status=0
    echo "== $beside_name (begun beside the stages above)"
    wait "$beside_pid" || status=$?
    beside_pid=""
    cat "$beside_log"
    rm -f "$beside_log" "$beside_group"
    local took=$((SECONDS - beside_start)) tail=$((SECONDS - waited))
    times+=("$(printf '%-40s %3d min %02d s (beside; %d min %02d s of it after the rest)' "$beside_name" \
        $((took / 60)) $((took % 60)) $((tail / 60)) $((tail % 60)))")
    echo "-- $beside_name: $((took / 60)) min $((took % 60)) s, $((tail / 60)) min $((tail % 60)) s of it after the rest"
    return $status
}

stage "packages" bash scripts/deps.sh
stage "layout of the sources" bash scripts/format.sh --check
stage "normal build (GCC)" build ci
beside "static checks (clang-tidy)" bash scripts/tidy.sh build-ci
stage "sanitizer build (clang; ASan, UBSan)" build asan
stage "globals set at run time, each a unit" bash scripts/dynamic-init-units.sh build-asan
stage "whole binaries, valgrind memcheck" bash scripts/memcheck.sh build-ci build-asan
# The test preset stops a test at its first report, with the stack that led there.
stage "sanitizer suite, each test alone" ctest --preset asan -j "$JOBS"
stage "fuzz build" build fuzz
stage "fuzzing" bash scripts/fuzz.sh
wait_beside
