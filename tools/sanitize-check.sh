#!/bin/bash
# Builds the engine with AddressSanitizer and UndefinedBehaviorSanitizer into its own
# directory and runs the unit and protocol tests, a short bench and a perft there.
# Any sanitizer report, from the tests or from an engine they start, fails the run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${SANITIZE_BUILD:-$root/build-sanitize}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_SANITIZE=ON >/dev/null
mkdir -p "$dir"
cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; exit 1; }

logs=$dir/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"
# Reports go to files, so that one from an engine child process is not lost in a pipe.
# No leak checking: the engine keeps its tables until the process ends, by design.
export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"

status=0
run() {
    echo "sanitize: $*"
    "$@" >"$logs/last-output.txt" 2>&1 || { echo "sanitize: failed: $*"; tail -n 30 "$logs/last-output.txt"; status=1; }
}
run "$dir/corvane_tests" --gtest_filter=-*Slow* --gtest_brief=1
run "$dir/corvane_tool" bench 8 </dev/null
run "$dir/corvane_tool" perft 4 </dev/null
# The sanitized build must also count right: 197281 leaves at depth 4 from the start.
grep -qw 197281 "$logs/last-output.txt" || { echo "sanitize: perft 4 gave no 197281"; status=1; }
rm -f "$logs/last-output.txt"

if [ -n "$(ls -A "$logs")" ]; then
    echo "sanitize: sanitizer reports:"
    for f in "$logs"/*; do
        echo "== $f"
        head -n 40 "$f"
    done
    status=1
fi
[ "$status" -eq 0 ] && echo "sanitize: clean"
exit "$status"
