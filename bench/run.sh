#!/usr/bin/env bash
# Builds the benchmarks in Release in build-bench/ and prints their figures.
# Usage: bench/run.sh [http|tick]... (all when none is named)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
benches=("$@")
[ ${#benches[@]} -gt 0 ] || benches=(http tick)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
for bench in "${benches[@]}"; do
    cmake --build "$build" -j2 --target "bench_$bench" >/dev/null
done
for bench in "${benches[@]}"; do
    echo "== $bench"
    # The browser's start-up chatter goes to a log, shown only on failure.
    if ! QT_QPA_PLATFORM=offscreen "$build/bench_$bench" 2>"$build/bench_$bench.log"; then
        cat "$build/bench_$bench.log" >&2
        exit 1
    fi
done
