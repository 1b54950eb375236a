#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for the given
# number of seconds (default 60), starting from the kept cases in
# tests/fuzz/cases/<harness>/. Prints the executions and findings of each;
# a finding is saved as build-fuzz/findings/<harness>/crash-* and fails the run.
# Usage: scripts/fuzz.sh [seconds] [harness...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-60}"
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(ini json date text regreplace platform replies)
bash "$root/scripts/install-deps.sh" fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DMAROVI_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
targets=()
for harness in "${harnesses[@]}"; do targets+=("fuzz_$harness"); done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
export ASAN_OPTIONS="detect_leaks=0"
status=0
for harness in "${harnesses[@]}"; do
    corpus="$build/corpus/$harness"
    findings="$build/findings/$harness"
    mkdir -p "$corpus" "$findings"
    cases="$root/tests/fuzz/cases/$harness"
    [ -d "$cases" ] || cases=""
    log="$build/fuzz_$harness.log"
    if "$build/tests/fuzz_$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$findings/" "$corpus" ${cases:+"$cases"} >"$log" 2>&1; then
        result="no finding"
    else
        result="FINDING (see $log and $findings)"
        status=1
    fi
    runs=$( (grep -o 'Done [0-9]* runs' "$log" || grep -o '^#[0-9]*' "$log" || true) |
        tail -n 1 | tr -dc '0-9')
    printf '%-12s %12s executions in %ss: %s\n' "$harness" "${runs:-?}" "$seconds" "$result"
done
exit $status
