#!/bin/bash
# Conversion games with tablebases: every position of syzygy-endgames.txt played with both
# colours at 2 s + 0.05 s against stockfish, both engines reading the same tables; the
# engine must mate from every won position and lose from no drawn one (syzygy-conversion.js).
#   tools/match/syzygy-conversion.sh [ENGINE] [TABLES]   (default: build/corvane_x64, ../shared/syzygy)
# CONVERSION_CONCURRENCY sets the games played at once (default 4).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
engine=${1:-$root/build/corvane_x64}
tables=${2:-$root/../shared/syzygy}
positions=$here/syzygy-endgames.txt
games=$((2 * $(grep -c -v '^#' "$positions")))
pgn=$(mktemp --suffix=.pgn)
trap 'rm -f "$pgn"' EXIT
node "$here/match.js" -engine cmd="$engine" name=corvane option.SyzygyPath="$tables" \
  -engine cmd=/usr/games/stockfish name=stockfish option.SyzygyPath="$tables" \
  -games "$games" -tc 2+0.05 -timemargin 100 -concurrency "${CONVERSION_CONCURRENCY:-4}" \
  -openings "$positions" -pgnout "$pgn" -require-clean corvane | tail -6
node "$here/syzygy-conversion.js" "$positions" "$pgn"
