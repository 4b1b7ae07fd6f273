#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (the fuzz preset: clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every target at once, each for FUZZ_SECONDS
# (default 60) from a scratch copy of its seed corpus, so the repository never grows.
# Fails when any target crashes or a property check fails; the input that did it is
# kept and its path printed.
#
# A longer run:  FUZZ_SECONDS=3600 bash scripts/fuzz.sh
# Replay one input:  build-fuzz/fuzz/assembler_fuzzer path/to/input
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${FUZZ_SECONDS:-60}
build=$root/build-fuzz # the fuzz preset's
targets=(line_list assembler tree)
# The assembly target re-reads all it has collected on every chunk to check the real
# assembly against plain rules, so its inputs are kept shorter to stay fast.
declare -A extra=([assembler]="-max_len=2048")

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
echo "== fuzz: ${targets[*]}, ${seconds} s each, in $work"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus" "$work/$t/found"
    cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
    (
        cd "$work/$t"
        # shellcheck disable=SC2086
        exec "$build/fuzz/${t}_fuzzer" corpus ${extra[$t]:-} \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -dict="$root/fuzz/protocol.dict" -print_final_stats=1 -artifact_prefix="$work/$t/found/" >log 2>&1
    ) &
    pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || failed+=("${targets[$i]}")
done

final_stat() { sed -n "s/^stat::$2: *//p" "$work/$1/log"; }
printf '%-10s %12s %8s %10s %9s %8s\n' target execs seconds execs/s "new units" "RSS MB"
for t in "${targets[@]}"; do
    printf '%-10s %12s %8s %10s %9s %8s\n' "$t" "$(final_stat "$t" number_of_executed_units)" "$seconds" \
        "$(final_stat "$t" average_exec_per_sec)" "$(final_stat "$t" new_units_added)" "$(final_stat "$t" peak_rss_mb)"
done

if [ ${#failed[@]} -gt 0 ]; then
    for t in "${failed[@]}"; do
        echo "== fuzz target $t FAILED; its log ends:"
        tail -n 40 "$work/$t/log"
        echo "what failed: $(grep -m1 -E 'check failed|ERROR: |runtime error' "$work/$t/log" || true)"
        echo "inputs that failed: $(ls -d "$work/$t"/found/* 2>/dev/null | tr '\n' ' ')"
    done
    echo "Keep a fixed input as fuzz/corpus/<target>/regress-<what> so every run replays it."
    exit 1
fi
rm -rf "$work"
