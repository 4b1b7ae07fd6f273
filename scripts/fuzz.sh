#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (the fuzz preset: clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs them, JOBS at a time (default: every core),
# each from a scratch copy of its seed corpus, so the repository never grows. Fails
# when any target crashes or a property check fails; the input that did it is kept
# and its path printed.
#
# The time is shared by what the targets find: given a minute each, three at once on
# two cores, the assembler found about 1,300 new inputs (at 1,900 runs a second), the
# tree about 1,000, and the line list about 400 at 4,500 runs a second, the plainest
# code of the three. FUZZ_SECONDS (default 60) is the assembler's time; the tree has two
# thirds of it, the line list a third, so that on two cores the assembler has one
# core and the others share the second, one after the other.
#
# A longer run:  FUZZ_SECONDS=3600 bash scripts/fuzz.sh
# Replay one input:  build-fuzz/fuzz/assembler_fuzzer path/to/input
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
build=$root/build-fuzz # the fuzz preset's
targets=(assembler tree line_list) # the longest first, so that the others fill in beside it
declare -A share=([assembler]=3 [tree]=2 [line_list]=1) # thirds of FUZZ_SECONDS
# The assembly target re-reads all it has collected on every chunk to check the real
# assembly against plain rules, so its inputs are kept shorter to stay fast.
declare -A extra=([assembler]="-max_len=2048")

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
declare -A budget
for t in "${targets[@]}"; do
    budget[$t]=$((seconds * share[$t] / 3))
    [ "${budget[$t]}" -gt 0 ] || budget[$t]=1
done
echo "== fuzz: $(for t in "${targets[@]}"; do printf '%s %s s, ' "$t" "${budget[$t]}"; done)$jobs at a time, in $work"
pids=()
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    mkdir -p "$work/$t/corpus" "$work/$t/found"
    cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
    (
        cd "$work/$t"
        # shellcheck disable=SC2086
        exec "$build/fuzz/${t}_fuzzer" corpus ${extra[$t]:-} \
            -max_total_time="${budget[$t]}" -timeout=10 -rss_limit_mb=2048 \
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
    printf '%-10s %12s %8s %10s %9s %8s\n' "$t" "$(final_stat "$t" number_of_executed_units)" "${budget[$t]}" \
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
