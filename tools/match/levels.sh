#!/bin/bash
# Calibrates the playing levels: for each rating, the engine with UCI_LimitStrength and
# that UCI_Elo plays Debian's stockfish set to the same UCI_Elo. All ratings play at
# once; then a Markdown table of the results and the exact commands. A level is within
# bounds when it scores 35% to 65%; the exit status is 1 when one is not (or failed).
#   tools/match/levels.sh [ENGINE]   (default: build/corvane_x64)
# LEVELS_ELOS (default "1400 1600 1800 2000 2200"), LEVELS_GAMES (default 60),
# LEVELS_TC (default 10+0.1), LEVELS_CONCURRENCY (games at once per rating, default 1),
# LEVELS_OUT (default levels-out/); LEVELS_REPORT_ONLY=1 prints the table of the results
# already in LEVELS_OUT without playing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
engine=${1:-$root/build/corvane_x64}
read -r -a elos <<<"${LEVELS_ELOS:-1400 1600 1800 2000 2200}"
games=${LEVELS_GAMES:-60}
tc=${LEVELS_TC:-10+0.1}
conc=${LEVELS_CONCURRENCY:-1}
out=${LEVELS_OUT:-$root/levels-out}
stockfish=/usr/games/stockfish
mkdir -p "$out"

[ -x "$engine" ] || { echo "levels: no engine at $engine (build it first)" >&2; exit 2; }
[ -x "$stockfish" ] || { echo "levels: needs Debian's stockfish (apt-get install stockfish)" >&2; exit 2; }
# Reinstall when the lock file is newer than what npm last installed.
if [ ! -e "$here/node_modules/.package-lock.json" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

pids=()
[ "${LEVELS_REPORT_ONLY:-0}" = 1 ] && elos_to_play=() || elos_to_play=("${elos[@]}")
for elo in "${elos_to_play[@]}"; do
  cmd=(node "$here/match.js"
       -engine "cmd=$engine" "name=corvane-$elo" option.OwnBook=false
               option.UCI_LimitStrength=true "option.UCI_Elo=$elo"
       -engine "cmd=$stockfish" "name=stockfish-$elo" option.UCI_LimitStrength=true "option.UCI_Elo=$elo"
       -games "$games" -tc "$tc" -concurrency "$conc" -event "Corvane level $elo"
       -pgnout "$out/$elo.pgn" -json "$out/$elo.json" -log "$out/$elo.log")
  rm -f "$out/$elo.pgn" "$out/$elo.json"
  printf '%q ' "${cmd[@]}" >"$out/$elo.cmd"
  "${cmd[@]}" >"$out/$elo.txt" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

node - "$out" "${elos[@]}" <<'EOF' || status=1
const fs = require('fs');
const [out, ...elos] = process.argv.slice(2);
let ok = true;
console.log('| UCI_Elo | games | W-L-D | score (95% margin) | Elo difference (95%) | within 35%..65% | faults (illegal/crash/stall/time/quit) |');
console.log('| --- | --- | --- | --- | --- | --- | --- |');
for (const elo of elos) {
  const f = `${out}/${elo}.json`;
  if (!fs.existsSync(f)) { console.log(`| ${elo} | failed, see ${out}/${elo}.txt | | | | no | |`); ok = false; continue; }
  const s = JSON.parse(fs.readFileSync(f, 'utf8'));
  const n = s.games;
  const p = s.score;
  // 95% margin of the score from the spread of the per-game results.
  const variance = (s.wins * (1 - p) ** 2 + s.losses * p ** 2 + s.draws * (0.5 - p) ** 2) / n;
  const margin = 1.959964 * Math.sqrt(variance / n);
  const c = s.faults[s.engines[0]];
  const faults = c.illegal + c.crash + c.stall + c.time + c.quit;
  const within = p >= 0.35 && p <= 0.65 && faults === 0;
  if (!within) ok = false;
  console.log(`| ${elo} | ${n} | ${s.wins}-${s.losses}-${s.draws} | ${(100 * p).toFixed(1)}% ± ${(100 * margin).toFixed(1)}% | ${s.elo_text} | ${within ? 'yes' : 'no'} | ${c.illegal}/${c.crash}/${c.stall}/${c.time}/${c.quit} |`);
}
process.exit(ok ? 0 : 1);
EOF
echo
for elo in "${elos[@]}"; do echo "$elo: $(cat "$out/$elo.cmd" 2>/dev/null)"; done
exit $status
