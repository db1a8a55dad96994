#!/usr/bin/env node
// Picks the conversion test positions: random placements of named endgames whose tablebase
// result (by `corvane_tool tb`) is a win for the side to move at least -mindtz plies from
// the next capture or pawn move (pawnless endings), or a draw. Writes FEN lines for match.js -openings.
//   node syzygy-endgames.js [-tool build/corvane_tool] [-path ../shared/syzygy] [-seed 1] > FILE
// -set six: -count won positions (default 4) of each of K+B+N v K, K+Q v K+R, K+B+B v K,
// K+Q v K+N, K+R v K and K+Q v K, fresh clock (syzygy-endgames-six.txt).
// -set edge: won positions whose best move zeroes or mates exactly on the 100th half-move:
// the halfmove clock is set to 100 minus the distance to zero (syzygy-endgames-edge.txt).
import { spawnSync } from 'node:child_process';
import { Chess } from 'chess.js';
import { seeded_random, place_randomly, placement_text } from './positions.js';

const args = { tool: 'build/corvane_tool', path: '../shared/syzygy', seed: 1, mindtz: 10, set: 'conversion', count: 4 };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const key = argv[i].replace(/^-/, '');
  if (!(key in args) || i + 1 >= argv.length) { console.error(`unknown argument ${argv[i]}`); process.exit(2); }
  args[key] = typeof args[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
}
const random = seeded_random(args.seed);

// White's men, black's men (kings apart), how many positions, and the result wanted.
let WON = [['Q', '', 4], ['R', '', 4], ['BN', '', 5], ['BB', '', 4], ['P', '', 4], ['Q', 'r', 4], ['RP', '', 3],
             ['Q', 'p', 2]];
let DRAWN = [['R', 'r', 4], ['P', '', 4], ['B', 'p', 3], ['N', 'p', 3], ['R', 'b', 3], ['Q', 'q', 3]];
if (args.set === 'six') {
  WON = [['BN', ''], ['Q', 'r'], ['BB', ''], ['Q', 'n'], ['R', ''], ['Q', '']].map(([w, b]) => [w, b, args.count]);
  DRAWN = [];
} else if (args.set === 'edge') {
  // Mates, captures and pawn moves on the 100th half-move, from short and long distances.
  // In these endings only the winner's own move (mate, capture or pawn move) zeroes on a
  // winning line, so the true distance of a won position with white to move is odd. Tables
  // that store distances in moves report one ply less, an even value: the true distance is
  // then one more, and the edge comes a ply sooner than the table says.
  WON = [['Q', ''], ['R', ''], ['BN', ''], ['BB', ''], ['Q', 'r'], ['Q', 'n'], ['R', 'n'], ['R', 'b'], ['P', '']]
    .map(([w, b]) => [w, b, args.count + (w === 'BN' ? 1 : 0)]);
  DRAWN = [];
} else if (args.set !== 'conversion') {
  console.error(`unknown set ${args.set}`);
  process.exit(2);
}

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

function with_clock(fen, clock) { return fen.replace(/ \d+ 1$/, ` ${clock} 1`); }

function probe(fen) {
  const out = spawnSync(args.tool, ['tb', '--path', args.path, fen]).stdout.toString();
  const m = out.match(/^wdl (-?\d) dtz (-?\d+)$/m);
  return m ? { wdl: Number(m[1]), dtz: Number(m[2]) } : null;
}

console.log('# Conversion positions (syzygy-endgames.js): white to move; won ones first, then drawn.');
for (const [list, want] of [[WON, 'won'], [DRAWN, 'drawn']]) {
  if (list.length === 0) continue;
  console.log(`# ${want}`);
  for (const [white, black, count] of list) {
    for (let n = 0; n < count;) {
      let fen = placement(white, black);
      const r = probe(fen);
      if (!r) continue;
      if (args.set === 'edge') {
        // The win must hold with the clock at 100 - dtz and be lost one ply later.
        // The first of each ending at any distance (often a capture or pawn move on the
        // 100th half-move), the others from farther away.
        const far = n === 0 ? 1 : (white + black).toLowerCase().includes('p') ? 3 : args.mindtz;
        const distance = r.dtz % 2 === 1 ? r.dtz : r.dtz + 1;
        if (r.wdl !== 2 || r.dtz < far || distance > 100) continue;
        const edge = with_clock(fen, 100 - distance), late = with_clock(fen, 101 - distance);
        const at = probe(edge), after = probe(late);
        if (!at || at.wdl !== 2 || !after || (distance === r.dtz && after.wdl !== 1)) continue;
        console.log(edge);
        n++;
        continue;
      }
      // Pawn moves zero the count, so pawn endings are won at a short distance to zero.
      const min_dtz = (white + black).toLowerCase().includes('p') ? 1 : args.mindtz;
      if (want === 'won' ? r.wdl === 2 && r.dtz >= min_dtz : r.wdl === 0) {
        console.log(`${fen}`);
        n++;
      }
    }
  }
}
