#!/bin/bash
# Builds the libFuzzer targets with clang (and AddressSanitizer, UBSan) into their own
# directory and runs each for a bounded time from its committed seed corpus.
# A crash, a sanitizer report, a hang or a memory blow-up fails the run; the input that
# caused it is left in <build>/fuzz-artifacts.
#   FUZZ_SECONDS   seconds per target (default 5)
#   FUZZ_TARGETS   targets to run (default all)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
seconds=${FUZZ_SECONDS:-5}
targets=${FUZZ_TARGETS:-fen position options go book uci syzygy}

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target $(printf 'fuzz_%s ' $targets) >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log"; exit 1; }

artifacts=$dir/fuzz-artifacts
mkdir -p "$artifacts"
status=0
for t in $targets; do
    seeds=$root/tests/fuzz/corpus/$t
    work=$(mktemp -d)  # new inputs land here, not in the committed corpus
    log=$dir/fuzz_$t.log
    # close_fd_mask=3: the engine's output and fatal messages are noise; reports still show.
    if "$dir/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -close_fd_mask=3 -artifact_prefix="$artifacts/$t-" "$work" "$seeds" >"$log" 2>&1; then
        runs=$(grep -Eo 'Done [0-9]+ runs' "$log" | grep -Eo '[0-9]+' || echo "?")
        cov=$(grep -Eo '^#[0-9]+.*cov: [0-9]+' "$log" | tail -n 1 | grep -Eo 'cov: [0-9]+' || echo "cov: ?")
        echo "fuzz_$t: clean, $runs runs, $cov"
    else
        echo "fuzz_$t: FAILED (log: $log)"
        grep -E 'ERROR|FUZZ FINDING|SUMMARY|Test unit written' "$log" | head -n 10 | sed 's/^/    /'
        status=1
    fi
    rm -rf "$work"
done
exit "$status"
