#!/usr/bin/env bash
# Installs the packages the build needs, then builds and runs the test suite twice: with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize), then the plain Release build (build-release, shared with
# ./build.sh), whose summary ends the output. QUAREL_SKIP_SANITIZE=1 skips the sanitizer pass. ctest runs on a
# virtual X display (Xvfb) large enough for the editor at 200 %, for the interface tests.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh --tests

# Paths inside this checkout reach ccache relative to it, so every clone, wherever it lies, and both build
# folders share the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

jobs="$(nproc)"
# Many tests spend part of their time waiting (a host's paced blocks, an editor's message loop, a child process):
# one test more than there are cores keeps every core busy through those waits.
test_jobs=$((jobs + 1))
on_display=(xvfb-run -a -s "-screen 0 2560x1600x24")

# The Release build comes first: the sanitizer build compiles JUCE's modules with the same options, so they
# come from the compiler cache there.
release_dir="${QUAREL_TEST_BUILD_DIR:-build-release}"
QUAREL_RELEASE_BUILD_DIR="$release_dir" scripts/configure-release.sh ${QUAREL_CMAKE_ARGS:-}
cmake --build "$release_dir" --parallel "$jobs"

if [ "${QUAREL_SKIP_SANITIZE:-0}" != "1" ]; then
    sanitize_dir="${QUAREL_SANITIZE_BUILD_DIR:-build-sanitize}"
    # The manual is built and checked once, by the Release build.
    cmake -S . -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUAREL_SANITIZE=ON \
        -DQUAREL_BUILD_TESTS=ON -DQUAREL_BUILD_BENCH=OFF -DQUAREL_BUILD_MANUAL=OFF ${QUAREL_CMAKE_ARGS:-}
    cmake --build "$sanitize_dir" --parallel "$jobs"
    (
        export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
        cd "$sanitize_dir"
        # GCC 12's runtime takes a loaded plug-in's thread-local block that starts 16 bytes into a page for an old
        # glibc's (before 2.25) and reads its bounds from the bytes before it: the leak check at exit then crashes
        # after a passing test ("Tracer caught signal 11"). Without that interception it finds the same leaks.
        export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        "${on_display[@]}" ctest --output-on-failure --parallel "$test_jobs" --timeout 900
    )
fi

cd "$release_dir"
"${on_display[@]}" ctest --output-on-failure --parallel "$test_jobs" --timeout 600
