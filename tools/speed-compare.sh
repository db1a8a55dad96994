#!/bin/bash
# Speed of Corvane against Stockfish, both single-threaded, alternated in one run so that
# both see the same load on a shared machine; prints every pair, then the medians.
#   tools/speed-compare.sh [<build directory>]
# Environment: PAIRS (default 5), CORE (the processor to pin to, default 0), STOCKFISH
# (default /usr/games/stockfish, installed through apt-get when missing and run as root).
#   bench: `corvane_tool bench` nps / `stockfish bench 16 1 13` nps
#   perft: `corvane_tool perft 6` / stockfish's "go perft 6", each timed as a whole process
#   flavours: the 32-bit flavours' bench nps against the native build's, alternated too
set -eu
build=${1:-build}
pairs=${PAIRS:-5}
core=${CORE:-0}
stockfish=${STOCKFISH:-/usr/games/stockfish}
if [ ! -x "$stockfish" ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq stockfish >/dev/null
    else
        echo "speed-compare: $stockfish missing (apt-get install stockfish)" >&2
        exit 1
    fi
fi
pin=(taskset -c "$core")
divide() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() {  # wall seconds of a command, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
stockfish_perft() { printf 'position startpos\ngo perft 6\nquit\n' | "${pin[@]}" "$stockfish"; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for ((i = 1; i <= pairs; i++)); do
    cv=$("${pin[@]}" "$build/corvane_tool" bench </dev/null | awk '/^bench nodes/ { print $NF }')
    sf=$("${pin[@]}" "$stockfish" bench 16 1 13 2>&1 | awk '/Nodes\/second/ { print $NF }')
    echo "$cv" >>"$tmp/cv"
    echo "$sf" >>"$tmp/sf"
    divide "$cv" "$sf" >>"$tmp/ratio"
    printf 'bench pair %d: corvane %s nps, stockfish %s nps, ratio %.2f\n' "$i" "$cv" "$sf" "$(tail -n 1 "$tmp/ratio")"
done
for ((i = 1; i <= pairs; i++)); do
    cv=$(seconds "${pin[@]}" "$build/corvane_tool" perft 6)
    sf=$(seconds stockfish_perft)
    echo "$cv" >>"$tmp/cvp"
    echo "$sf" >>"$tmp/sfp"
    divide "$cv" "$sf" >>"$tmp/pratio"
    printf 'perft 6 run %d: corvane %.3f s, stockfish %.3f s, ratio %.2f\n' "$i" "$cv" "$sf" "$(tail -n 1 "$tmp/pratio")"
done
printf 'bench median: corvane %s nps, stockfish %s nps, ratio of pairs %.2f\n' \
    "$(median <"$tmp/cv")" "$(median <"$tmp/sf")" "$(median <"$tmp/ratio")"
printf 'perft 6 median: corvane %.3f s, stockfish %.3f s, ratio of runs %.2f\n' \
    "$(median <"$tmp/cvp")" "$(median <"$tmp/sfp")" "$(median <"$tmp/pratio")"

flavours=()
for f in any mmx sse2; do [ -x "$build/corvane_tool_$f" ] && flavours+=("$f"); done
[ ${#flavours[@]} -gt 0 ] || exit 0
for ((i = 1; i <= pairs; i++)); do
    "${pin[@]}" "$build/corvane_tool" bench </dev/null | awk '/^bench nodes/ { print $NF }' >>"$tmp/native"
    for f in "${flavours[@]}"; do
        "${pin[@]}" "$build/corvane_tool_$f" bench </dev/null | awk '/^bench nodes/ { print $NF }' >>"$tmp/$f"
    done
done
native=$(median <"$tmp/native")
printf 'flavours, bench median: native %s nps' "$native"
for f in "${flavours[@]}"; do
    n=$(median <"$tmp/$f")
    printf ', %s %s nps (%.2f)' "$f" "$n" "$(divide "$n" "$native")"
done
echo
