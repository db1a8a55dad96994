#!/bin/bash
# Builds the engine with ThreadSanitizer into its own directory and runs a short threaded
# bench and a UCI session whose searches run on several threads and are ended every way a
# GUI ends them (depth reached, "stop", "ponderhit" and the clock, "quit" mid-search).
# The table's deliberate races are listed, with the reasons, in tools/tsan-suppressions.txt;
# any other report fails the run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${TSAN_BUILD:-$root/build-tsan}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_TSAN=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target corvane_tool corvane_x64 >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log"; exit 1; }

logs=$dir/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"
export TSAN_OPTIONS="suppressions=$root/tools/tsan-suppressions.txt log_path=$logs/tsan exitcode=66"

status=0
echo "tsan: corvane_tool bench 5 3"
"$dir/corvane_tool" bench 5 3 </dev/null >"$logs/bench.txt" 2>&1 || { echo "tsan: bench failed"; status=1; }
grep -q "^bench nodes" "$logs/bench.txt" || { echo "tsan: bench gave no total"; status=1; }

echo "tsan: UCI session with Threads 4"
{
    printf 'uci\nsetoption name Threads value 4\nisready\n'
    printf 'position startpos moves e2e4 c7c5 g1f3\ngo depth 7\n'
    sleep 1
    printf 'position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8\ngo infinite\n'
    sleep 1
    printf 'stop\nisready\ngo ponder wtime 2000 btime 2000\n'
    sleep 0.5
    printf 'ponderhit\n'
    sleep 2
    printf 'setoption name Threads value 2\ngo infinite\n'
    sleep 0.5
    printf 'quit\n'
} | "$dir/corvane_x64" >"$logs/session.txt" 2>&1 || { echo "tsan: engine failed"; status=1; }
bestmoves=$(grep -c '^bestmove' "$logs/session.txt" || true)
[ "$bestmoves" -eq 3 ] || { echo "tsan: $bestmoves bestmove lines, 3 expected"; status=1; }

if ls "$logs"/tsan* >/dev/null 2>&1; then
    echo "tsan: ThreadSanitizer reports:"
    for f in "$logs"/tsan*; do
        echo "== $f"
        head -n 60 "$f"
    done
    status=1
fi
[ "$status" -eq 0 ] && echo "tsan: clean"
exit "$status"
