#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, clang-tidy over its sources,
# every test binary of it as one process and the connection's and the window's tests
# under valgrind; then the suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# each test alone; then each fuzz target for a bounded time.
# The configurations are CMakePresets.json's dev, asan and fuzz, with warnings as errors.
# Installs what is missing first (Debian packages only). Prints each stage's wall time
# as it ends, and all of them at the end.
#
# The normal build's suite is not run through ctest as well: its binaries run whole in
# memcheck.sh, and every test runs alone in the sanitizer build, so a second run of
# each test alone, uninstrumented, would check nothing new.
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
    echo "== stage times ($JOBS jobs)"
    printf '  %s\n' "${times[@]}"
    printf '  %-40s %3d min %02d s%s\n' "whole" $((total / 60)) $((total % 60)) \
        "$([ $status -eq 0 ] || echo ", FAILED")"
}
trap report EXIT

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$JOBS"
}

stage "packages" bash scripts/deps.sh
stage "layout of the sources" bash scripts/format.sh --check
stage "normal build" build dev
stage "static checks (clang-tidy)" bash scripts/tidy.sh build
stage "whole binaries, valgrind memcheck" bash scripts/memcheck.sh build
stage "sanitizer build (ASan, UBSan)" build asan
# The test preset stops a test at its first report, with the stack that led there.
stage "sanitizer suite, each test alone" ctest --preset asan -j "$JOBS"
stage "fuzz build" build fuzz
stage "fuzzing" bash scripts/fuzz.sh
