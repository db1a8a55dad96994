#!/bin/bash
# Game smoke test: a few fast games of the engine against stockfish at its
# weakest, some with the engine pondering, two in Fischer Random (Chess960), two
# with the engine at its lowest playing level. Fails on any illegal move, crash,
# stall or time loss by the engine, or a bad exit on quit; the score is not
# judged. Installs what it needs on Debian when run as root.
#   tools/match/smoke.sh [ENGINE]      (default: build/corvane_x64)
# SMOKE_GAMES, SMOKE_PONDER_GAMES, SMOKE_LEVEL_GAMES, SMOKE_CHESS960_GAMES, SMOKE_TC and
# SMOKE_CONCURRENCY change the matches.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
engine=${1:-$root/build/corvane_x64}
games=${SMOKE_GAMES:-4}
ponder_games=${SMOKE_PONDER_GAMES:-2}
level_games=${SMOKE_LEVEL_GAMES:-2}
chess960_games=${SMOKE_CHESS960_GAMES:-2}
tc=${SMOKE_TC:-2+0.05}
concurrency=${SMOKE_CONCURRENCY:-2}
stockfish=/usr/games/stockfish

fail() { echo "smoke: $*" >&2; exit 1; }

[ -x "$engine" ] || fail "no engine at $engine (build it first)"

need=()
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
[ -x "$stockfish" ] || need+=(stockfish)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "smoke: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || fail "apt-get update failed"
    apt-get install -y -qq "${need[@]}" >/dev/null || fail "apt-get install ${need[*]} failed"
  else
    fail "missing ${need[*]}: install them with sudo apt-get install ${need[*]}"
  fi
fi
node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)' ||
  fail "node $(node --version) is too old: 18 or later is needed"

cd "$here"
# Reinstall when the lock file is newer than what npm last installed.
if [ ! -e node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error ||
    fail "npm ci failed in tools/match: the npm registry must be reachable to fetch chess.js and chessops"
fi

# The referee must itself catch each kind of fault, or a clean result means nothing.
node --test test/ >test.out 2>&1 || { cat test.out; fail "the match runner's own tests failed"; }
rm -f test.out

out=$(mktemp -d)
# Plain games, games in which the engine ponders as under a GUI with pondering on, and
# Fischer Random games from a start position drawn for the day.
variant=standard
play() { # name, games, extra engine settings...
  local name=$1 n=$2
  shift 2
  [ "$n" -gt 0 ] || return 0
  node match.js \
    -engine "cmd=$engine" name=corvane "$@" \
    -engine "cmd=$stockfish" name=stockfish-1350 option.UCI_LimitStrength=true option.UCI_Elo=1350 \
    -games "$n" -tc "$tc" -concurrency "$concurrency" -variant "$variant" -seed "$(date +%j)" \
    -pgnout "$out/$name.pgn" -log "$out/$name.log" -event "Corvane smoke test" \
    -require-clean corvane && return 0
  echo "--- games ---"
  cat "$out/$name.pgn"
  echo "--- last UCI traffic ---"
  tail -n 60 "$out/$name.log"
  fail "the engine misbehaved (games and UCI log in $out)"
}
play plain "$games"
play ponder "$ponder_games" ponder=true
# The lowest playing level: its waits, its choice and its budget must stay fault-free.
play level "$level_games" option.UCI_LimitStrength=true option.UCI_Elo=1350
variant=chess960
play chess960 "$chess960_games"
rm -rf "$out"
echo "smoke: passed"
