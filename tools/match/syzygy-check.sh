#!/bin/bash
# The tablebase probes against the references, a small sample for the test run: every
# position of two tables checked against its successors (corvane_tool tb census), then
# random positions of each test table against the fathom program and, on some of them,
# stockfish's own prober. Installs what it needs on Debian when run as root.
#   tools/match/syzygy-check.sh [TOOL] [TABLES]   (default: build/corvane_tool, tests/data/syzygy)
# The full runs (every 3- and 4-men position, 100,000 5-men positions) are in the README.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool=${1:-$root/build/corvane_tool}
tables=${2:-$root/tests/data/syzygy}
fathom=/usr/games/fathom
stockfish=/usr/games/stockfish

fail() { echo "syzygy-check: $*" >&2; exit 1; }
[ -x "$tool" ] || fail "no tool at $tool (build it first)"
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
tables=$(cd "$tables" && pwd) || fail "no folder $tables"

need=()
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
[ -x "$stockfish" ] || need+=(stockfish)
[ -x "$fathom" ] || need+=(fathom)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "syzygy-check: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || fail "apt-get update failed"
    apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${need[@]}" >/dev/null || fail "apt-get install ${need[*]} failed"
  else
    fail "missing ${need[*]}: install them with sudo apt-get install ${need[*]}"
  fi
fi
cd "$here"
if [ ! -e node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error ||
    fail "npm ci failed in tools/match: the npm registry must be reachable to fetch chess.js"
fi

seed=$(date +%j)
echo "syzygy-check: seed $seed"
"$tool" tb census "$tables" --table KPvK --table KRvK </dev/null || fail "census: inconsistent positions"
node syzygy-compare.js -tool "$tool" -path "$tables" -positions 60 -jobs 2 -stockfish 150 -seed "$seed" |
  tail -n 20 || fail "the probes differ from the references"
