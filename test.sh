#!/usr/bin/env bash
# Installs the packages the build needs, builds everything including the tests, and runs them with ctest.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

build_dir="${QUAREL_TEST_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUAREL_BUILD_TESTS=ON -DQUAREL_BUILD_BENCH=ON ${QUAREL_CMAKE_ARGS:-}
cmake --build "$build_dir" --parallel "$(nproc)"

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
