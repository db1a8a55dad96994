#!/usr/bin/env node
// Cross-checks the move generator against another engine: random legal playouts (chess.js)
// give positions away from any test suite, and `corvane_tool perft` must count the same
// leaves as the reference engine's "go perft" on each of them.
//   node perft-compare.js [-tool build/corvane_tool] [-ref /usr/games/stockfish]
//                         [-positions 200] [-depth 4] [-maxplies 120] [-seed 1]
// Prints each mismatch with its FEN, then a summary; exit status 1 on any mismatch.
import { execFileSync, spawnSync } from 'node:child_process';
import { Chess } from 'chess.js';

const args = { tool: 'build/corvane_tool', ref: '/usr/games/stockfish', positions: 200, depth: 4,
               maxplies: 120, seed: 1 };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const key = argv[i].replace(/^-/, '');
  if (!(key in args) || i + 1 >= argv.length) {
    console.error(`perft-compare: unknown or incomplete argument ${argv[i]}`);
    process.exit(2);
  }
  args[key] = typeof args[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
}

let seed = args.seed >>> 0;
function random() {  // a small fixed generator, so a seed names the same positions everywhere
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return seed / 4294967296;
}

function corvane_count(fen) {
  const out = execFileSync(args.tool, ['perft', String(args.depth), fen]).toString().trim().split('\n');
  const m = out[out.length - 1].match(/^nodes (\d+)$/);
  return m ? m[1] : null;
}

function reference_count(fen) {
  const r = spawnSync(args.ref, [], { input: `position fen ${fen}\ngo perft ${args.depth}\nquit\n` });
  const m = r.stdout.toString().match(/Nodes searched: (\d+)/);
  return m ? m[1] : null;
}

let compared = 0, mismatches = 0;
while (compared < args.positions) {
  const game = new Chess();
  const plies = 1 + Math.floor(random() * args.maxplies);
  for (let p = 0; p < plies && !game.isGameOver(); p++) {
    const moves = game.moves({ verbose: true });
    game.move(moves[Math.floor(random() * moves.length)]);
  }
  if (game.isGameOver()) continue;
  const fen = game.fen();
  const ours = corvane_count(fen), theirs = reference_count(fen);
  compared++;
  if (ours === null || theirs === null || ours !== theirs) {
    mismatches++;
    console.log(`MISMATCH ${fen}: corvane ${ours} reference ${theirs}`);
  }
}
console.log(`perft-compare: ${compared} positions at depth ${args.depth}, ${mismatches} mismatches`);
process.exit(mismatches ? 1 : 0);
