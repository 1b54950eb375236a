#!/usr/bin/env bash
# Installs what is missing and builds into build/: the given targets, or
# everything (tests, benchmarks and tools included) when none is given.
# Usage: scripts/build.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# MAROVI_WERROR=ON (as continuous integration sets it) makes warnings errors.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAROVI_WERROR="${MAROVI_WERROR:-OFF}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target "$@"
else
  cmake --build build -j"$(nproc)"
fi
mkdir -p build/cfg
