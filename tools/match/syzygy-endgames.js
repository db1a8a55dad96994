#!/usr/bin/env node
// Picks the conversion test positions: random placements of named endgames whose tablebase
// result (by `corvane_tool tb`) is a win for the side to move at least -mindtz plies from
// the next capture or pawn move (pawnless endings), or a draw. Writes FEN lines for match.js -openings.
//   node syzygy-endgames.js [-tool build/corvane_tool] [-path ../shared/syzygy] [-seed 1] > FILE
import { spawnSync } from 'node:child_process';
import { Chess } from 'chess.js';
import { seeded_random, place_randomly, placement_text } from './positions.js';

const args = { tool: 'build/corvane_tool', path: '../shared/syzygy', seed: 1, mindtz: 10 };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const key = argv[i].replace(/^-/, '');
  if (!(key in args) || i + 1 >= argv.length) { console.error(`unknown argument ${argv[i]}`); process.exit(2); }
  args[key] = typeof args[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
}
const random = seeded_random(args.seed);

// White's men, black's men (kings apart), how many positions, and the result wanted.
const WON = [['Q', '', 4], ['R', '', 4], ['BN', '', 5], ['BB', '', 4], ['P', '', 4], ['Q', 'r', 4], ['RP', '', 3],
             ['Q', 'p', 2]];
const DRAWN = [['R', 'r', 4], ['P', '', 4], ['B', 'p', 3], ['N', 'p', 3], ['R', 'b', 3], ['Q', 'q', 3]];

function placement(white, black) {
  for (;;) {
    const board = Array(64).fill(null);
    const men = ['K', 'k', ...white.split(''), ...black.split('')];
    let ok = true;
    for (const piece of men) place_randomly(board, piece, random);
    const placement = placement_text(board);
    // The winning side is white; a random colour swap would only mirror the job.
    const fen = `${placement} w - - 0 1`;
    try {
      const game = new Chess(fen);
      if (new Chess(`${placement} b - - 0 1`).isCheck() || game.isGameOver()) ok = false;
    } catch { ok = false; }
    if (ok) return fen;
  }
}

function probe(fen) {
  const out = spawnSync(args.tool, ['tb', '--path', args.path, fen]).stdout.toString();
  const m = out.match(/^wdl (-?\d) dtz (-?\d+)$/m);
  return m ? { wdl: Number(m[1]), dtz: Number(m[2]) } : null;
}

console.log('# Conversion positions (syzygy-endgames.js): white to move; won ones first, then drawn.');
for (const [list, want] of [[WON, 'won'], [DRAWN, 'drawn']]) {
  console.log(`# ${want}`);
  for (const [white, black, count] of list) {
    for (let n = 0; n < count;) {
      const fen = placement(white, black);
      const r = probe(fen);
      if (!r) continue;
      // Pawn moves zero the count, so pawn endings are won at a short distance to zero.
      const min_dtz = (white + black).toLowerCase().includes('p') ? 1 : args.mindtz;
      if (want === 'won' ? r.wdl === 2 && r.dtz >= min_dtz : r.wdl === 0) {
        console.log(`${fen}`);
        n++;
      }
    }
  }
}
