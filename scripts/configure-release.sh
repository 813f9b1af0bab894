#!/usr/bin/env bash
# Configures the one Release build in build-release/ that ./build.sh and ./test.sh share: the plug-ins, the
# manual, the benchmarks and the tests, all with the same options, so that neither script compiles what the
# other already has. Extra CMake arguments may follow.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B "${QUAREL_RELEASE_BUILD_DIR:-build-release}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUAREL_BUILD_TESTS=ON -DQUAREL_BUILD_BENCH=ON "$@"
