#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format
# (with the repository's .clang-format) makes of it; lists the differences.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
