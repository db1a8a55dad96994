#!/usr/bin/env node
// Cross-checks the move generator against another engine: random legal playouts give
// positions away from any test suite, and `corvane_tool perft` must count the same
// leaves as the reference engine's "go perft" on each of them.
//   node perft-compare.js [-tool build/corvane_tool] [-ref /usr/games/stockfish]
//                         [-positions 200] [-depth 4] [-maxplies 120] [-seed 1]
//                         [-chess960 0|1] [-starts 960] [-startdepth 4] [-hard FILE]
// With -chess960 1 (Fischer Random, refereed by chessops) it first compares the first
// -starts start positions at -startdepth, then plays out from random start positions;
// the random positions are counted by the castling cases they hold, and -hard writes
// those with such cases, and their counts, as an EPD file.
// Prints each mismatch with its FEN, then a summary; exit status 1 on any mismatch.
import fs from 'node:fs';
import { execFileSync, spawnSync } from 'node:child_process';
import { Chess } from 'chess.js';
import { SquareSet } from 'chessops/squareSet';
import { Chess960Referee, chess960_fen } from './chess960.js';

const args = { tool: 'build/corvane_tool', ref: '/usr/games/stockfish', positions: 200, depth: 4,
               maxplies: 120, seed: 1, chess960: 0, starts: 960, startdepth: 4, hard: '' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const key = argv[i].replace(/^-/, '');
  if (!(key in args) || i + 1 >= argv.length) {
    console.error(`perft-compare: unknown or incomplete argument ${argv[i]}`);
    process.exit(2);
  }
  args[key] = typeof args[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
}
const chess960 = args.chess960 !== 0;

let seed = args.seed >>> 0;
function random() {  // a small fixed generator, so a seed names the same positions everywhere
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return seed / 4294967296;
}

function corvane_count(fen, depth) {
  const words = chess960 ? ['perft', '--chess960', String(depth), fen] : ['perft', String(depth), fen];
  const out = execFileSync(args.tool, words).toString().trim().split('\n');
  const m = out[out.length - 1].match(/^nodes (\d+)$/);
  return m ? m[1] : null;
}

function reference_count(fen, depth) {
  const setup = chess960 ? 'setoption name UCI_Chess960 value true\n' : '';
  const r = spawnSync(args.ref, [], { input: `${setup}position fen ${fen}\ngo perft ${depth}\nquit\n` });
  const m = r.stdout.toString().match(/Nodes searched: (\d+)/);
  return m ? m[1] : null;
}

let compared = 0, mismatches = 0;
function compare(fen, depth) {
  const ours = corvane_count(fen, depth), theirs = reference_count(fen, depth);
  compared++;
  if (ours === null || theirs === null || ours !== theirs) {
    mismatches++;
    console.log(`MISMATCH ${fen} depth ${depth}: corvane ${ours} reference ${theirs}`);
  }
  return theirs;
}

// The Fischer Random castling cases of the side to move, for the summary and the hard cases.
function castling_cases(referee) {
  const pos = referee.pos;
  const cases = [];
  const king = pos.board.kingOf(pos.turn);
  const dests = pos.allDests();
  const own_rooks = pos.board.rook.intersect(pos.board[pos.turn]).intersect(SquareSet.backrank(pos.turn));
  for (const side of ['a', 'h']) {
    const rook = pos.castles.rook[pos.turn][side];
    if (rook === undefined || king === undefined) continue;
    const legal = dests.get(king)?.has(rook);
    const blocked = pos.castles.path[pos.turn][side].intersects(pos.board.occupied);
    if (legal) {
      const rank = king & ~7;
      const king_to = rank + (side === 'h' ? 6 : 2), rook_to = rank + (side === 'h' ? 5 : 3);
      if (king === king_to || rook === rook_to) cases.push('castling in place');
      else cases.push('castling');
    } else if (!blocked) {
      cases.push('castling refused for attacked squares');
    }
    const beyond = [...own_rooks].filter((s) => (side === 'h' ? s > king : s < king));
    if (beyond.length === 2) cases.push('two rooks on the castling side');
  }
  return cases;
}

const tally = {};
const hard = [];
if (chess960) {
  for (let n = 0; n < Math.min(args.starts, 960); n++) compare(chess960_fen(n), args.startdepth);
  console.log(`perft-compare: ${compared} Chess960 start positions at depth ${args.startdepth}, ${mismatches} mismatches`);
}
const start_compared = compared;
while (compared - start_compared < args.positions) {
  const game = chess960 ? new Chess960Referee(chess960_fen(Math.floor(random() * 960))) : new Chess();
  const plies = 1 + Math.floor(random() * args.maxplies);
  for (let p = 0; p < plies && !game.isGameOver(); p++) {
    const moves = game.moves({ verbose: true });
    game.move(moves[Math.floor(random() * moves.length)]);
  }
  if (game.isGameOver()) continue;
  const fen = game.fen();
  const count = compare(fen, args.depth);
  if (!chess960) continue;
  const cases = castling_cases(game);
  for (const c of new Set(cases)) tally[c] = (tally[c] || 0) + 1;
  if (cases.some((c) => c !== 'castling')) hard.push(`${fen.split(' ').slice(0, 4).join(' ')} ;D${args.depth} ${count} ; ${[...new Set(cases)].join(', ')}`);
}
console.log(`perft-compare: ${compared - start_compared} ${chess960 ? 'Chess960 ' : ''}playout positions at depth ${args.depth}, ${mismatches} mismatches in all`);
if (chess960) {
  console.log('castling cases in the playout positions: ' +
    Object.entries(tally).map(([k, v]) => `${k} ${v}`).join(', '));
}
if (args.hard) fs.writeFileSync(args.hard, hard.join('\n') + '\n');
process.exit(mismatches ? 1 : 0);
