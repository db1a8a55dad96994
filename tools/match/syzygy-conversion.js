#!/usr/bin/env node
// Judges the conversion games of syzygy-conversion.sh: in every game from a won position
// (the "# won" part of the positions file, white to move and winning) the engine named
// -name must, as white, mate; from a drawn position it must lose with neither colour.
//   node syzygy-conversion.js POSITIONS PGN [-name corvane]
// Exit status 1 when any game falls short.
import { readFileSync } from 'node:fs';

const [positions_file, pgn_file, flag, name_arg] = process.argv.slice(2);
const name = flag === '-name' ? name_arg : 'corvane';
const kind = new Map();
let part = null;
for (const line of readFileSync(positions_file, 'utf8').split('\n')) {
  const t = line.trim();
  if (t === '# won' || t === '# drawn') part = t.slice(2);
  else if (t && !t.startsWith('#') && part) kind.set(t, part);
}
const tag = (game, key) => (game.match(new RegExp(`\\[${key} "([^"]*)"\\]`)) || [])[1];
let won = 0, won_games = 0, held = 0, drawn_games = 0;
const faults = [];
for (const game of readFileSync(pgn_file, 'utf8').split(/\n\n(?=\[Event )/)) {
  const fen = tag(game, 'FEN'), result = tag(game, 'Result');
  if (!fen || !kind.has(fen)) continue;
  const white = tag(game, 'White') === name;
  const comments = game.match(/\{[^}]*\}/g) || [];
  const ending = comments.length ? comments[comments.length - 1] : '';
  if (kind.get(fen) === 'won') {
    if (!white) continue;  // the colours reversed: the opponent's conversion
    won_games++;
    if (result === '1-0' && /White mates/.test(ending)) won++;
    else faults.push(`won position not mated: ${fen} ${result} ${ending}`);
  } else {
    drawn_games++;
    const lost = white ? result === '0-1' : result === '1-0';
    if (!lost) held++;
    else faults.push(`drawn position lost: ${fen} ${result} ${ending}`);
  }
}
for (const f of faults) console.log(f);
console.log(`syzygy-conversion: won positions mated ${won}/${won_games}, drawn positions not lost ${held}/${drawn_games}`);
process.exit(faults.length || won_games === 0 ? 1 : 0);
