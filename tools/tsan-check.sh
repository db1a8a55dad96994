#!/bin/bash
# Builds the engine with ThreadSanitizer into its own directory and runs a short threaded
# bench and a UCI session whose searches run on several threads and are ended every way a
# GUI ends them (depth reached, a node count, "stop", "ponderhit" and the clock, "quit" mid-search).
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
# Damaged tables: cut to half (refused when loaded) and an index damaged under a matching
# checksum (found by the first probe of a search, on whichever thread makes it).
tables=$root/tests/data/syzygy
fixtures=$logs/syzygy
mkdir -p "$fixtures/half" "$fixtures/restamped"
head -c "$(($(stat -c %s "$tables/KPvK.rtbw") / 2))" "$tables/KPvK.rtbw" >"$fixtures/half/KPvK.rtbw"
head -c "$(($(stat -c %s "$tables/KPvK.rtbz") / 2))" "$tables/KPvK.rtbz" >"$fixtures/half/KPvK.rtbz"
cp "$tables/KRvK.rtbw" "$tables/KRvK.rtbz" "$tables/KPvK.rtbz" "$fixtures/restamped/"
"$dir/corvane_tool" tb-fixture "$tables/KPvK.rtbw" "$fixtures/restamped/KPvK.rtbw" 1662 232 ||
    { echo "tsan: no damaged fixture"; status=1; }
echo "tsan: corvane_tool bench 5 4 --syzygy tests/data/syzygy"
# The tables of the tests, loaded (their checksums checked on several threads) and probed.
"$dir/corvane_tool" bench 5 4 --syzygy "$root/tests/data/syzygy" </dev/null >"$logs/bench.txt" 2>&1 || { echo "tsan: bench failed"; status=1; }
grep -q "^bench nodes" "$logs/bench.txt" || { echo "tsan: bench gave no total"; status=1; }

echo "tsan: UCI session with Threads 4"
coproc ENGINE { "$dir/corvane_x64" 2>&1; }
engine_pid=$ENGINE_PID
session=$logs/session.txt
send() { printf '%s\n' "$*" >&"${ENGINE[1]}"; }
# Reads the engine's lines into the session log until one starts with $1 (at most $2 s).
expect() {
    local line
    while IFS= read -r -t "$2" line <&"${ENGINE[0]}"; do
        printf '%s\n' "$line" >>"$session"
        [[ $line == "$1"* ]] && return 0
    done
    echo "tsan: no \"$1\" line within $2 s"
    status=1
}
send uci
send setoption name Threads value 4
send isready
expect readyok 60
send position startpos moves e2e4 c7c5 g1f3
send go depth 7
expect bestmove 300
send go nodes 300000 searchmoves d7d6 b8c6
expect bestmove 300
send position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8
send go infinite
sleep 1
send stop
expect bestmove 60
send isready
expect readyok 60
send go ponder wtime 2000 btime 2000
sleep 0.5
send ponderhit
expect bestmove 60
# Tablebases probed by four threads at once: intact ones, then damaged ones.
send setoption name Threads value 4
send setoption name SyzygyPath value $tables
send position fen 8/8/3k4/8/2R5/4P3/3K4/6r1 w - - 0 1
send go nodes 20000
expect bestmove 300
# No table for the root (KPvKN): the first thread to take the knight finds KPvK damaged.
send setoption name SyzygyPath value $fixtures/half:$fixtures/restamped
send position fen 8/8/8/8/8/4k3/4P3/4Kn2 w - - 0 1
send go nodes 20000
expect bestmove 300
send isready
expect readyok 60
grep -q "KPvK.rtbw is damaged, not used" "$session" || { echo "tsan: the damaged table was not named"; status=1; }
send setoption name Threads value 2
send go infinite
sleep 0.5
send quit
wait "$engine_pid" || { echo "tsan: engine ended with status $?"; status=1; }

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
