#!/usr/bin/env bash
# Builds the product and the thread stress program with ThreadSanitizer (in build-tsan) and runs it:
# an audio thread, a host automation thread and the message thread restoring state and switching modes,
# all on one processor. Prints ThreadSanitizer's reports; exits non-zero when there are any.
# Usage: scripts/tsan-stress.sh [seconds, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
build_dir="${QUAREL_TSAN_BUILD_DIR:-build-tsan}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUAREL_SANITIZE_THREAD=ON \
    -DQUAREL_BUILD_TESTS=ON -DQUAREL_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$(nproc)" --target quarel_thread_stress

log="$build_dir/tsan-stress.log"
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=4 log_path=$build_dir/tsan-report"
rm -f "$build_dir"/tsan-report.*
HOME="$(mktemp -d)" "$build_dir/tests/quarel_thread_stress" "$seconds" | tee "$log"

reports=$(cat "$build_dir"/tsan-report.* 2>/dev/null || true)
if [ -n "$reports" ]; then
    echo "$reports"
    echo "ThreadSanitizer: $(grep -c '^WARNING: ThreadSanitizer' <<< "$reports") warnings (also in $build_dir/tsan-report.*)"
    exit 1
fi
echo "ThreadSanitizer: no warnings"
