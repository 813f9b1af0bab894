#!/usr/bin/env bash
# Fuzzes every reader of outside data: builds the libFuzzer targets of tests/fuzz in build-fuzz/ (clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for the given seconds (default 60).
#   scripts/fuzz.sh [--side-by-side] [seconds] [target...]
#       targets: StateRestore ClapStateStream PresetFile PresetName SignedDocument ReferenceAudio SettingsFile
#       (default: all). One after another, or with --side-by-side all at once, each into build-fuzz/logs/<target>.log.
# The XML readers' targets get a dictionary of what an XML reader treats specially (tests/fuzz/xml.dict) and
# inputs of up to 1 MiB, enough to nest elements far deeper than any stack holds and to hold far more elements
# and attributes than any document of ours. An input that takes longer than 3 seconds is a finding too: no
# file or host state may hold up the host (the committed seeds take a fraction of that, sanitizers and all).
# New inputs collect in build-fuzz/corpus/<target>, the committed seeds in tests/fuzz/corpus/<target> are only
# read. A finding is written to build-fuzz/findings/ and stops the script; once fixed, copy its input into the
# committed corpus so that the test builds replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

sideBySide=0
if [ "${1:-}" = "--side-by-side" ]; then
    sideBySide=1
    shift
fi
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

fuzz() {
    local target="$1"
    local corpus="$build/corpus/$target"
    local options=()
    case "$target" in
        StateRestore|ClapStateStream|PresetFile|SettingsFile) options=(-dict="$root/tests/fuzz/xml.dict" -max_len=1048576) ;;
    esac
    mkdir -p "$corpus"
    echo "== $target: $seconds s"
    "$build/tests/fuzz/quarel_fuzz_$target" -max_total_time="$seconds" -timeout=3 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "${options[@]}" \
        "$corpus" "$root/tests/fuzz/corpus/$target"
}

if [ "$sideBySide" -eq 0 ]; then
    for target in "${targets[@]}"; do
        fuzz "$target"
    done
    exit 0
fi

mkdir -p "$build/logs"
pids=()
for target in "${targets[@]}"; do
    fuzz "$target" > "$build/logs/$target.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then result="no finding"; else result="FINDING or failure"; failed=1; fi
    echo "== ${targets[$i]}: $result, $(grep -h 'stat::number_of_executed_units' "$build/logs/${targets[$i]}.log" | tail -1)"
done
exit "$failed"
