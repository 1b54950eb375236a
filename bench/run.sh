#!/usr/bin/env bash
# Builds the benchmarks in Release in build-bench/ and prints their figures.
# Usage: bench/run.sh [http|tick|settings|startup|memory|soak|faults]...   (all but
# faults when none is named; soak alone takes 30 minutes, SOAK_MINUTES sets
# another length; faults takes 20 minutes, FAULT_MINUTES sets another)
#
# BENCH_SHORT=1 runs each benchmark in a short form (a few samples, a minute
# or two for the long ones), to show that every one still runs; its figures
# are printed but mean little. BENCH_BUILD=DIR uses the benchmarks of an
# existing build folder as they are built there, instead of build-bench/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BENCH_BUILD:-$root/build-bench}"
short="${BENCH_SHORT:-}"
benches=("$@")
if [ ${#benches[@]} -eq 0 ]; then
    benches=(http tick settings startup memory soak)
    # The short form runs them all.
    [ -z "$short" ] || benches+=(faults)
fi
if [ -z "${BENCH_BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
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
    echo "== $bench${short:+ (short form)}"
    args=()
    case "$bench" in
    http) [ -z "$short" ] || args=(50) ;;
    tick) [ -z "$short" ] || args=(20) ;;
    startup | memory) args=("$bench") ;;
    # Short: the soak's first and last minute, one fault and its recovery.
    soak) args=(soak "${SOAK_MINUTES:-$([ -n "$short" ] && echo 2 || echo 30)}") ;;
    faults) args=(faults "${FAULT_MINUTES:-$([ -n "$short" ] && echo 4 || echo 20)}") ;;
    esac
    # The browser's start-up chatter goes to a log, shown only on failure.
    if ! QT_QPA_PLATFORM=offscreen "$build/$(program "$bench")" "${args[@]}" \
        2>"$build/bench_$bench.log"; then
        cat "$build/bench_$bench.log" >&2
        echo "bench/run.sh: $bench did not run to its end" >&2
        exit 1
    fi
done
