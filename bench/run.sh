#!/usr/bin/env bash
# Builds the benchmarks in Release in build-bench/ and prints their figures.
# Usage: bench/run.sh [http|tick|settings|startup|memory|soak|faults]...   (all but
# faults when none is named; soak alone takes 30 minutes, SOAK_MINUTES sets
# another length; faults takes 20 minutes, FAULT_MINUTES sets another)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
benches=("$@")
[ ${#benches[@]} -gt 0 ] || benches=(http tick settings startup memory soak)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
program() {
    case "$1" in
    http | tick | settings) echo "bench_$1" ;;
    *) echo bench_client ;;
    esac
}
for bench in "${benches[@]}"; do
    cmake --build "$build" -j2 --target "$(program "$bench")" >/dev/null
done
for bench in "${benches[@]}"; do
    echo "== $bench"
    args=()
    case "$bench" in
    startup | memory) args=("$bench") ;;
    soak) args=(soak "${SOAK_MINUTES:-30}") ;;
    faults) args=(faults "${FAULT_MINUTES:-20}") ;;
    esac
    # The browser's start-up chatter goes to a log, shown only on failure.
    if ! QT_QPA_PLATFORM=offscreen "$build/$(program "$bench")" "${args[@]}" \
        2>"$build/bench_$bench.log"; then
        cat "$build/bench_$bench.log" >&2
        exit 1
    fi
done
