#!/usr/bin/env node
// Cross-checks the engine's tablebase probes against two independent readers: on random
// positions of each material signature, `corvane_tool tb` must report the same WDL and DTZ
// as the `fathom` command-line prober (one process per position, run `-jobs` at a time), and
// on the first `-stockfish` of them the same win/draw/loss class (cursed wins and blessed
// losses told apart) as stockfish's root tablebase score after `go depth 1`.
//   node syzygy-compare.js [-tool build/corvane_tool] [-path ../shared/syzygy]
//                          [-fathom /usr/games/fathom] [-ref /usr/games/stockfish]
//                          [-material all|KRPvKR,KBNvKN,...] [-positions 500] [-seed 1]
//                          [-jobs 4] [-stockfish 500]
// -material all takes every signature whose WDL and DTZ files the path holds; -positions is
// per signature. Prints each mismatch with its FEN, a line per signature, then a summary;
// exit status 1 on any mismatch.
import { spawn } from 'node:child_process';
import { readdirSync, existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { Chess } from 'chess.js';
import { seeded_random, place_randomly, placement_text } from './positions.js';

const args = { tool: 'build/corvane_tool', path: '../shared/syzygy', fathom: '/usr/games/fathom',
               ref: '/usr/games/stockfish', material: 'all', positions: 500, seed: 1, jobs: 4,
               stockfish: 500 };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const key = argv[i].replace(/^-/, '');
  if (!(key in args) || i + 1 >= argv.length) {
    console.error(`syzygy-compare: unknown or incomplete argument ${argv[i]}`);
    process.exit(2);
  }
  args[key] = typeof args[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
}

const random = seeded_random(args.seed);
const pick = (list) => list[Math.floor(random() * list.length)];

function signatures() {
  if (args.material !== 'all') return args.material.split(',').filter((s) => s);
  const found = new Set();
  for (const folder of args.path.split(':')) {
    if (!existsSync(folder)) continue;
    for (const name of readdirSync(folder)) {
      const m = name.match(/^(K[QRBNP]*vK[QRBNP]*)\.rtbw$/);
      if (m && existsSync(`${folder}/${m[1]}.rtbz`)) found.add(m[1]);
    }
  }
  return [...found].sort((a, b) => a.length - b.length || a.localeCompare(b));
}

// A random legal position of a signature (white's men before the 'v'), sometimes with an
// en-passant square (a double step just played) or a running halfmove clock.
function random_position(signature) {
  const [white, black] = signature.split('v');
  for (;;) {
    const board = Array(64).fill(null);
    const place = (piece) => place_randomly(board, piece, random);
    for (const c of white) place(c);
    for (const c of black) place(c.toLowerCase());
    const placement = placement_text(board);
    const turn = random() < 0.5 ? 'w' : 'b';
    const fen = `${placement} ${turn} - - 0 1`;
    let game;
    try {
      game = new Chess(fen);
      // The side not to move must not be in check.
      const flipped = new Chess(`${placement} ${turn === 'w' ? 'b' : 'w'} - - 0 1`);
      if (flipped.isCheck()) continue;
    } catch {
      continue;
    }
    if (game.moves().length === 0) continue;  // mated or stalemated: no probe to compare
    // With pawns, now and then let a double step be the last move (ep square set).
    if (random() < 0.3) {
      const doubles = game.moves({ verbose: true }).filter((m) => m.piece === 'p' &&
        Math.abs(m.from.charCodeAt(1) - m.to.charCodeAt(1)) === 2);
      if (doubles.length) {
        game.move(pick(doubles));
        if (game.moves().length === 0) continue;  // mated or stalemated: no probe to compare
      }
    }
    const out = game.fen().split(' ');
    out[4] = random() < 0.2 ? String(1 + Math.floor(random() * 99)) : out[4];
    return out.join(' ');
  }
}

// The engine: one `corvane_tool tb --fens` process, answers in the order asked.
const tool = spawn(args.tool, ['tb', '--path', args.path, '--fens'], { stdio: ['pipe', 'pipe', 'inherit'] });
const tool_lines = createInterface({ input: tool.stdout });
const tool_waiting = [];
tool_lines.on('line', (line) => {
  if (line.startsWith('info string')) return;
  const resolve = tool_waiting.shift();
  if (!resolve) return;
  const m = line.match(/^wdl (-?\d) dtz (-?\d+) table (-?\d+|-)$/);
  resolve(m ? { wdl: Number(m[1]), dtz: Number(m[2]), table: m[3] === '-' ? null : Number(m[3]) } : null);
});
tool.on('exit', () => { while (tool_waiting.length) tool_waiting.shift()(null); });
function corvane(fen) {
  return new Promise((resolve) => { tool_waiting.push(resolve); tool.stdin.write(fen + '\n'); });
}

const FATHOM_WDL = { Loss: -2, BlessedLoss: -1, Draw: 0, CursedWin: 1, Win: 2 };
function fathom(fen) {
  return new Promise((resolve) => {
    const child = spawn(args.fathom, [`--path=${args.path}`, fen], { stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    child.stdout.on('data', (d) => { text += d; });
    child.on('close', () => {
      const w = text.match(/\[WDL "(\w+)"\]/), d = text.match(/\[DTZ "(\d+)"\]/);
      if (!w || !d || !(w[1] in FATHOM_WDL)) return resolve(null);
      const wdl = FATHOM_WDL[w[1]];
      resolve({ wdl, dtz: wdl < 0 ? -Number(d[1]) : (wdl > 0 ? Number(d[1]) : 0) });
    });
  });
}

// Stockfish: one process, its score after a depth-1 search with the tables loaded.
let sf = null, sf_waiter = null, sf_last = '';
function sf_send_wait(text, pattern) {
  return new Promise((resolve) => {
    sf_waiter = { test: (l) => pattern.test(l), done: resolve };
    sf.stdin.write(text);
  });
}
// Win and loss at +-8000 cp and beyond (or a mate); cursed wins and blessed losses show as
// small scores of their sign, draws as 0.
function sf_class(line) {
  const mate = line.match(/score mate (-?\d+)/);
  if (mate) return Number(mate[1]) > 0 ? 2 : -2;
  const cp = Number((line.match(/score cp (-?\d+)/) || [])[1]);
  if (cp >= 8000) return 2;
  if (cp <= -8000) return -2;
  return Math.sign(cp);
}
if (args.stockfish > 0) {
  sf = spawn(args.ref, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  createInterface({ input: sf.stdout }).on('line', (line) => {
    if (line.includes(' score ')) sf_last = line;
    if (sf_waiter && sf_waiter.test(line)) { const w = sf_waiter; sf_waiter = null; w.done(); }
  });
  await sf_send_wait(`uci\nsetoption name SyzygyPath value ${args.path}\nisready\n`, /^readyok/);
}

const list = signatures();
if (!list.length) {
  console.error(`syzygy-compare: no tables in ${args.path}`);
  process.exit(2);
}
// The same positions whatever -jobs is: all are drawn first.
const cases = [];
for (const signature of list)
  for (let i = 0; i < args.positions; i++) cases.push({ signature, fen: random_position(signature) });

let mismatches = 0, sf_compared = 0, sf_mismatches = 0;
const per = new Map(list.map((s) => [s, { compared: 0, mismatches: 0, wdl: [0, 0, 0, 0, 0] }]));
let next = 0;
async function worker() {
  while (next < cases.length) {
    const c = cases[next++];
    const [ours, theirs] = await Promise.all([corvane(c.fen), fathom(c.fen)]);
    const row = per.get(c.signature);
    row.compared++;
    if (ours) row.wdl[ours.wdl + 2]++;
    // The WDL table's own answer (clock 0 only) must be the root's.
    const table_ok = !ours || ours.table === null || ours.table === ours.wdl;
    if (!ours || !theirs || ours.wdl !== theirs.wdl || ours.dtz !== theirs.dtz || !table_ok) {
      mismatches++;
      row.mismatches++;
      console.log(`MISMATCH ${c.fen}: corvane ${JSON.stringify(ours)} fathom ${JSON.stringify(theirs)}`);
    }
    c.ours = ours;
  }
}
await Promise.all(Array.from({ length: Math.max(1, args.jobs) }, worker));
tool.stdin.end();

// Stockfish on the first positions, in order.
for (const c of cases.slice(0, sf ? args.stockfish : 0)) {
  sf_last = '';
  await sf_send_wait(`ucinewgame\nposition fen ${c.fen}\ngo depth 1\n`, /^bestmove/);
  const sf_wdl = sf_last ? sf_class(sf_last) : null;
  sf_compared++;
  if (!c.ours || c.ours.wdl !== sf_wdl) {
    sf_mismatches++;
    console.log(`MISMATCH ${c.fen}: corvane ${JSON.stringify(c.ours)} stockfish ${sf_wdl} ` +
                `(${sf_last.replace(/.*score /, '').replace(/ nodes.*/, '')})`);
  }
}
if (sf) sf.stdin.write('quit\n');

for (const [signature, row] of per)
  console.log(`${signature.padEnd(8)} ${String(row.compared).padStart(7)} positions, ${row.mismatches} mismatches; ` +
              `loss ${row.wdl[0]} blessed ${row.wdl[1]} draw ${row.wdl[2]} cursed ${row.wdl[3]} win ${row.wdl[4]}`);
console.log(`syzygy-compare: ${cases.length} positions against fathom, ${mismatches} mismatches; ` +
            `${sf_compared} against stockfish, ${sf_mismatches} mismatches`);
process.exit(mismatches || sf_mismatches ? 1 : 0);
