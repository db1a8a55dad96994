#!/bin/bash
# Conversion games with tablebases: every position of syzygy-endgames.txt played with both
# colours at 2 s + 0.05 s against stockfish, both engines reading the same tables; the
# engine must mate from every won position and lose from no drawn one (syzygy-conversion.js).
#   tools/match/syzygy-conversion.sh [ENGINE] [TABLES]   (default: build/corvane_x64, ../shared/syzygy)
# CONVERSION_CONCURRENCY sets the games played at once (default 4).
# CONVERSION_POSITIONS plays another file (syzygy-endgames-six.txt, syzygy-endgames-edge.txt);
# CONVERSION_RULE50=false sets Syzygy50MoveRule false for both engines.
# CONVERSION_REFERENCE=1 (won positions only): the engine plays white only, stockfish then
# plays the same positions against itself, and the engine's plies to mate must stay within
# 1.3 times stockfish's for every ending.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
engine=${1:-$root/build/corvane_x64}
tables=${2:-$root/../shared/syzygy}
positions=${CONVERSION_POSITIONS:-$here/syzygy-endgames.txt}
rule50=${CONVERSION_RULE50:-true}
count=$(grep -c -v '^#' "$positions")
pgn=$(mktemp --suffix=.pgn)
reference=$(mktemp --suffix=.pgn)
trap 'rm -f "$pgn" "$reference"' EXIT
options=(option.SyzygyPath="$tables" option.Syzygy50MoveRule="$rule50")
play() {
  node "$here/match.js" "$@" -tc 2+0.05 -timemargin 100 -concurrency "${CONVERSION_CONCURRENCY:-4}" \
    -openings "$positions" | tail -6
}
if [ "${CONVERSION_REFERENCE:-0}" = 1 ]; then
  play -engine cmd="$engine" name=corvane "${options[@]}" -engine cmd=/usr/games/stockfish name=stockfish \
    "${options[@]}" -games "$count" -one-colour -pgnout "$pgn" -require-clean corvane
  play -engine cmd=/usr/games/stockfish name=stockfish-winner "${options[@]}" \
    -engine cmd=/usr/games/stockfish name=stockfish "${options[@]}" -games "$count" -one-colour \
    -pgnout "$reference"
  node "$here/syzygy-conversion.js" "$positions" "$pgn" -reference "$reference"
else
  play -engine cmd="$engine" name=corvane "${options[@]}" -engine cmd=/usr/games/stockfish name=stockfish \
    "${options[@]}" -games $((2 * count)) -pgnout "$pgn" -require-clean corvane
  node "$here/syzygy-conversion.js" "$positions" "$pgn"
fi
