#!/bin/bash
# Builds the engine with its internal checks (CORVANE_CHECKS: board_check after every make and
# unmake, picker moves pseudo-legal, scores in bounds) into its own directory and runs a short
# bench and perft there. A failed check ends the program with "check failed: ...".
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${CHECKS_BUILD:-$root/build-checks}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_CHECKS=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target corvane_tool >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; exit 1; }

status=0
run() {
    echo "checks: $*"
    "$@" </dev/null >"$dir/last-output.txt" 2>&1 || { echo "checks: failed: $*"; tail -n 30 "$dir/last-output.txt"; status=1; }
}
run "$dir/corvane_tool" bench 7
# The same with the test tablebases: probes and tablebase scores under the checks too.
run "$dir/corvane_tool" bench 7 --syzygy "$root/tests/data/syzygy"
run "$dir/corvane_tool" perft 5
grep -qw 4865609 "$dir/last-output.txt" || { echo "checks: perft 5 gave no 4865609"; status=1; }
# Fischer Random castling: inner and outer rooks named, king and rook crossing each other.
run "$dir/corvane_tool" perft --chess960 4 "1r2k1r1/8/8/8/8/8/8/RR2K2R w KBkq - 0 1"
grep -qw 537884 "$dir/last-output.txt" || { echo "checks: Chess960 perft 4 gave no 537884"; status=1; }
[ "$status" -eq 0 ] && echo "checks: clean"
exit "$status"
