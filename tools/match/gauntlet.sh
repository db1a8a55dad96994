#!/bin/bash
# Measures an engine against the Debian opponents: one match per opponent, all
# run at once, then a table of the results (Markdown) and the exact commands.
#   tools/match/gauntlet.sh [ENGINE]   (default: build/corvane_x64)
# GAUNTLET_GAMES (default 20), GAUNTLET_TC (default 10+0.1), GAUNTLET_CONCURRENCY
# (games at once per match, default 2), GAUNTLET_OUT (default gauntlet-out/),
# GAUNTLET_OPPONENTS (names from the list below, default all).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
engine=${1:-$root/build/corvane_x64}
games=${GAUNTLET_GAMES:-20}
tc=${GAUNTLET_TC:-10+0.1}
conc=${GAUNTLET_CONCURRENCY:-2}
out=${GAUNTLET_OUT:-$root/gauntlet-out}
mkdir -p "$out"

declare -A opp=(
  [stockfish-1350]="cmd=/usr/games/stockfish option.UCI_LimitStrength=true option.UCI_Elo=1350"
  [stockfish-1600]="cmd=/usr/games/stockfish option.UCI_LimitStrength=true option.UCI_Elo=1600"
  [stockfish-1900]="cmd=/usr/games/stockfish option.UCI_LimitStrength=true option.UCI_Elo=1900"
  [stockfish-2200]="cmd=/usr/games/stockfish option.UCI_LimitStrength=true option.UCI_Elo=2200"
  [gnuchess]="cmd=/usr/games/gnuchess arg=--uci"
  [ethereal]="cmd=/usr/games/ethereal-chess"
)
order=(stockfish-1350 stockfish-1600 stockfish-1900 stockfish-2200 gnuchess ethereal)
[ -n "${GAUNTLET_OPPONENTS:-}" ] && read -r -a order <<<"$GAUNTLET_OPPONENTS"

pids=()
for name in "${order[@]}"; do
  [ -n "${opp[$name]:-}" ] || { echo "gauntlet: unknown opponent $name" >&2; exit 2; }
  # shellcheck disable=SC2206
  setup=(${opp[$name]})
  cmd=(node "$here/match.js" -engine "cmd=$engine" name=corvane -engine "${setup[@]}" "name=$name"
       -games "$games" -tc "$tc" -concurrency "$conc" -event "Corvane gauntlet"
       -pgnout "$out/$name.pgn" -json "$out/$name.json" -log "$out/$name.log")
  printf '%q ' "${cmd[@]}" >"$out/$name.cmd"
  "${cmd[@]}" >"$out/$name.txt" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

node - "$out" "${order[@]}" <<'EOF'
const fs = require('fs');
const [out, ...names] = process.argv.slice(2);
console.log('| opponent | games | W-L-D | score | Elo diff, 95% margin | TC | corvane faults (illegal/crash/stall/time/quit) |');
console.log('| --- | --- | --- | --- | --- | --- | --- |');
for (const n of names) {
  const f = `${out}/${n}.json`;
  if (!fs.existsSync(f)) { console.log(`| ${n} | failed, see ${out}/${n}.txt | | | | | |`); continue; }
  const s = JSON.parse(fs.readFileSync(f, 'utf8'));
  const e = s.elo_text;
  const c = s.faults.corvane;
  console.log(`| ${n} | ${s.games} | ${s.wins}-${s.losses}-${s.draws} | ${(100 * s.score).toFixed(1)}% | ${e} | ${s.time_control} | ${c.illegal}/${c.crash}/${c.stall}/${c.time}/${c.quit} |`);
}
EOF
echo
for name in "${order[@]}"; do echo "$name: $(cat "$out/$name.cmd")"; done
exit $status
