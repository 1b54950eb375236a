#!/usr/bin/env bash
# Builds the benchmarks in Release in build-bench/ and prints their figures.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target bench_http >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench_http" "$@"
