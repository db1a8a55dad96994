#!/bin/bash
# The sequential test on the real engine, at fixed nodes: it must accept H1 for the engine
# against itself at its weakest playing level (UCI_Elo 1350), and H0 for the engine against
# itself; the self-play test (deterministic at fixed nodes) must decide at the same pair
# with one game at a time and with two.
#   tools/match/sprt-check.sh [ENGINE]      (default: build/corvane_x64)
# Needs node and the runner's npm packages (smoke.sh installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
engine=$(realpath "${1:-$here/../../build/corvane_x64}")
fail() { echo "sprt: $*" >&2; exit 1; }
[ -x "$engine" ] || fail "no engine at $engine (build it first)"
cd "$here"
if [ ! -e node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error || fail "npm ci failed in tools/match"
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Wide bounds, so that each test decides within a few dozen games.
bounds=(-sprt elo0=0 elo1=150 alpha=0.05 beta=0.05)
run() {  # name, concurrency, second engine's settings...
  local name=$1 concurrency=$2
  shift 2
  node match.js -engine "cmd=$engine" name=corvane -engine "cmd=$engine" name=other "$@" \
    -tc nodes=2000 -games 200 -concurrency "$concurrency" "${bounds[@]}" \
    -require-clean 1 -require-clean 2 -json "$out/$name.json" >"$out/$name.txt" 2>&1 ||
    { cat "$out/$name.txt"; fail "$name: the match failed"; }
  grep -E '^SPRT' "$out/$name.txt"
}
verdict() { node -e 'const s = JSON.parse(require("fs").readFileSync(process.argv[1])).sprt; console.log(s.result)' "$1"; }

run level 2 option.UCI_LimitStrength=true option.UCI_Elo=1350
[ "$(verdict "$out/level.json")" = H1 ] || { cat "$out/level.txt"; fail "H1 not accepted against UCI_Elo 1350"; }
run self1 1
run self2 2
[ "$(verdict "$out/self1.json")" = H0 ] || { cat "$out/self1.txt"; fail "H0 not accepted against itself"; }
diff <(grep '^Pair' "$out/self1.txt") <(grep '^Pair' "$out/self2.txt") ||
  fail "the self-play test took a different course with two games at a time"
echo "sprt: H1 against the 1350 level, H0 against itself, reproducible at fixed nodes"
