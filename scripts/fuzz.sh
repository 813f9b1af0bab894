#!/usr/bin/env bash
# Fuzzes every reader of outside data: builds the libFuzzer targets of tests/fuzz in build-fuzz/ (clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for the given seconds (default 60).
#   scripts/fuzz.sh [seconds] [target...]      targets: StateRestore ClapStateStream PresetFile PresetName
#                                              SignedDocument ReferenceAudio SettingsFile (default: all, one after another)
# New inputs collect in build-fuzz/corpus/<target>, the committed seeds in tests/fuzz/corpus/<target> are only
# read. A finding is written to build-fuzz/findings/ and stops the script; once fixed, copy its input into the
# committed corpus so that the test builds replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(StateRestore ClapStateStream PresetFile PresetName SignedDocument ReferenceAudio SettingsFile)
fi

scripts/install-deps.sh --fuzz

build="$root/build-fuzz"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
    -DQUAREL_FUZZ=ON -DQUAREL_BUILD_TESTS=OFF -DQUAREL_BUILD_BENCH=OFF
cmake --build "$build" --parallel "${QUAREL_FUZZ_BUILD_JOBS:-$(nproc)}" \
    --target $(printf 'quarel_fuzz_%s ' "${targets[@]}")

# The presets folder and settings the targets touch stay inside the build folder.
export HOME="$build/home"
mkdir -p "$HOME" "$build/findings"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target: $seconds s"
    "$build/tests/fuzz/quarel_fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "$corpus" "$root/tests/fuzz/corpus/$target"
done
