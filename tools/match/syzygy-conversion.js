#!/usr/bin/env node
// Judges the conversion games of syzygy-conversion.sh: in every game from a won position
// (the "# won" part of the positions file, white to move and winning) the engine named
// -name must, as white, mate; from a drawn position it must lose with neither colour.
// With -reference PGN (stockfish converting the same positions against itself) it prints
// the plies to mate per ending, the engine's and the reference's, and the engine must stay
// within 1.3 times the reference for every ending.
//   node syzygy-conversion.js POSITIONS PGN [-name corvane] [-reference PGN]
// Exit status 1 when any game falls short.
import { readFileSync } from 'node:fs';

const [positions_file, pgn_file, ...rest] = process.argv.slice(2);
let name = 'corvane', reference_file = null;
for (let i = 0; i + 1 < rest.length; i += 2) {
  if (rest[i] === '-name') name = rest[i + 1];
  else if (rest[i] === '-reference') reference_file = rest[i + 1];
  else { console.error(`unknown argument ${rest[i]}`); process.exit(2); }
}
const RATIO_LIMIT = 1.3;
const kind = new Map();
let part = null;
for (const line of readFileSync(positions_file, 'utf8').split('\n')) {
  const t = line.trim();
  if (t === '# won' || t === '# drawn') part = t.slice(2);
  else if (t && !t.startsWith('#') && part) kind.set(t, part);
}
const tag = (game, key) => (game.match(new RegExp(`\\[${key} "([^"]*)"\\]`)) || [])[1];
const games_of = (file) => readFileSync(file, 'utf8').split(/\n\n(?=\[Event )/);
// Half-moves played in a game: its SAN moves, without tags, comments, numbers and result.
const plies_of = (game) => game.replace(/^\[.*\]$/gm, '').replace(/\{[^}]*\}/g, ' ').split(/\s+/)
  .filter((t) => t && !/^\d+\.+$/.test(t) && !/^(1-0|0-1|1\/2-1\/2|\*)$/.test(t)).length;
// The ending of a FEN, as white's men v black's ("KQvKR").
const ending_of = (fen) => {
  const men = [...fen.split(' ')[0].replace(/[^A-Za-z]/g, '')];
  const side = (upper) => men.filter((c) => (c === c.toUpperCase()) === upper).map((c) => c.toUpperCase())
    .sort((x, y) => 'KQRBNP'.indexOf(x) - 'KQRBNP'.indexOf(y)).join('');
  return `${side(true)}v${side(false)}`;
};
const mated_plies = new Map();  // FEN -> plies of the engine's mate as white
let won = 0, won_games = 0, held = 0, drawn_games = 0;
const faults = [];
for (const game of games_of(pgn_file)) {
  const fen = tag(game, 'FEN'), result = tag(game, 'Result');
  if (!fen || !kind.has(fen)) continue;
  const white = tag(game, 'White') === name;
  const comments = game.match(/\{[^}]*\}/g) || [];
  const ending = comments.length ? comments[comments.length - 1] : '';
  if (kind.get(fen) === 'won') {
    if (!white) continue;  // the colours reversed: the opponent's conversion
    won_games++;
    if (result === '1-0' && /White mates/.test(ending)) { won++; mated_plies.set(fen, plies_of(game)); }
    else faults.push(`won position not mated: ${fen} ${result} ${ending}`);
  } else {
    drawn_games++;
    const lost = white ? result === '0-1' : result === '1-0';
    if (!lost) held++;
    else faults.push(`drawn position lost: ${fen} ${result} ${ending}`);
  }
}
if (reference_file) {
  // Per ending: the engine's plies to mate and the reference's over the positions both mated.
  const rows = new Map();
  for (const game of games_of(reference_file)) {
    const fen = tag(game, 'FEN');
    if (!fen || kind.get(fen) !== 'won' || !mated_plies.has(fen)) continue;
    const comments = game.match(/\{[^}]*\}/g) || [];
    if (tag(game, 'Result') !== '1-0' || !/White mates/.test(comments[comments.length - 1] || '')) {
      console.log(`reference did not mate: ${fen}`);
      continue;
    }
    const e = ending_of(fen);
    const row = rows.get(e) || { positions: 0, engine: 0, reference: 0, engine_list: [], reference_list: [] };
    row.positions++;
    row.engine += mated_plies.get(fen);
    row.reference += plies_of(game);
    row.engine_list.push(mated_plies.get(fen));
    row.reference_list.push(plies_of(game));
    rows.set(e, row);
  }
  console.log('ending     positions  engine plies (each)          reference plies (each)       ratio');
  for (const [e, r] of rows) {
    const ratio = r.engine / r.reference;
    console.log(`${e.padEnd(10)} ${String(r.positions).padStart(9)}  ${String(r.engine).padStart(5)} (${r.engine_list.join(' ')})`.padEnd(52) +
                `${String(r.reference).padStart(5)} (${r.reference_list.join(' ')})`.padEnd(29) + ratio.toFixed(2));
    if (ratio > RATIO_LIMIT) faults.push(`${e}: ${r.engine} plies to mate against the reference's ${r.reference}`);
  }
}
for (const f of faults) console.log(f);
console.log(`syzygy-conversion: won positions mated ${won}/${won_games}, drawn positions not lost ${held}/${drawn_games}`);
process.exit(faults.length || won_games === 0 ? 1 : 0);
