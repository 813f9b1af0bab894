#!/usr/bin/env bash
# Installs the packages the build needs, then builds and runs the test suite twice: first with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize), then the plain Release build.
# QUAREL_SKIP_SANITIZE=1 skips the sanitizer pass. ctest runs on a virtual X display (Xvfb) large enough
# for the editor at 200 %, for the interface tests.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

# Paths inside this checkout reach ccache relative to it, so every clone, wherever it lies, shares the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

jobs="$(nproc)"
on_display=(xvfb-run -a -s "-screen 0 2560x1600x24")

if [ "${QUAREL_SKIP_SANITIZE:-0}" != "1" ]; then
    sanitize_dir="${QUAREL_SANITIZE_BUILD_DIR:-build-sanitize}"
    cmake -S . -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUAREL_SANITIZE=ON \
        -DQUAREL_BUILD_TESTS=ON -DQUAREL_BUILD_BENCH=OFF ${QUAREL_CMAKE_ARGS:-}
    cmake --build "$sanitize_dir" --parallel "$jobs"
    (
        cd "$sanitize_dir"
        export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        "${on_display[@]}" ctest --output-on-failure --parallel "$jobs" --timeout 900
    )
fi

build_dir="${QUAREL_TEST_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUAREL_BUILD_TESTS=ON -DQUAREL_BUILD_BENCH=ON ${QUAREL_CMAKE_ARGS:-}
cmake --build "$build_dir" --parallel "$jobs"

cd "$build_dir"
"${on_display[@]}" ctest --output-on-failure --parallel "$jobs" --timeout 600
