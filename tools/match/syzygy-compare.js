#!/usr/bin/env node
// Cross-checks the engine's tablebase probes against two independent readers: on random
// positions of up to four men, `corvane_tool tb` must report the same WDL and DTZ as the
// `fathom` command-line prober, and the same win/draw/loss class (cursed wins and blessed
// losses told apart) as stockfish's root tablebase score.
//   node syzygy-compare.js [-tool build/corvane_tool] [-path ../shared/syzygy]
//                          [-fathom /usr/games/fathom] [-ref /usr/games/stockfish]
//                          [-positions 500] [-seed 1]
// Prints each mismatch with its FEN, then a summary; exit status 1 on any mismatch.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { Chess } from 'chess.js';
import { seeded_random, place_randomly, placement_text } from './positions.js';

const args = { tool: 'build/corvane_tool', path: '../shared/syzygy', fathom: '/usr/games/fathom',
               ref: '/usr/games/stockfish', positions: 500, seed: 1 };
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

// A random legal position: two kings and up to two more men, sometimes with an en-passant
// square (a double step just played) or a running halfmove clock.
function random_position() {
  for (;;) {
    const board = Array(64).fill(null);
    const place = (piece) => place_randomly(board, piece, random);
    place('K');
    place('k');
    const extra = 1 + Math.floor(random() * 2);
    for (let i = 0; i < extra; i++) {
      const kind = pick(['Q', 'R', 'B', 'N', 'P', 'P']);
      place(random() < 0.5 ? kind : kind.toLowerCase());
    }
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
    if (game.isGameOver()) continue;
    // One position in ten with pawns: let a double step be the last move (ep square set).
    if (random() < 0.3) {
      const doubles = game.moves({ verbose: true }).filter((m) => m.piece === 'p' &&
        Math.abs(m.from.charCodeAt(1) - m.to.charCodeAt(1)) === 2);
      if (doubles.length) {
        game.move(pick(doubles));
        if (game.isGameOver()) continue;
      }
    }
    let out = game.fen().split(' ');
    out[4] = random() < 0.2 ? String(1 + Math.floor(random() * 99)) : out[4];
    return out.join(' ');
  }
}

function corvane(fen) {
  const r = spawnSync(args.tool, ['tb', '--path', args.path, fen]);
  const m = r.stdout.toString().match(/^wdl (-?\d) dtz (-?\d+)$/m);
  return m ? { wdl: Number(m[1]), dtz: Number(m[2]) } : null;
}

const FATHOM_WDL = { Loss: -2, BlessedLoss: -1, Draw: 0, CursedWin: 1, Win: 2 };
function fathom(fen) {
  const r = spawnSync(args.fathom, [`--path=${args.path}`, fen]);
  const text = r.stdout.toString();
  const w = text.match(/\[WDL "(\w+)"\]/), d = text.match(/\[DTZ "(\d+)"\]/);
  if (!w || !d || !(w[1] in FATHOM_WDL)) return null;
  const wdl = FATHOM_WDL[w[1]];
  return { wdl, dtz: wdl < 0 ? -Number(d[1]) : (wdl > 0 ? Number(d[1]) : 0) };
}

// Stockfish: one process, its score after a depth-1 search with the tables loaded.
const sf = spawn(args.ref, [], { stdio: ['pipe', 'pipe', 'ignore'] });
const sf_lines = createInterface({ input: sf.stdout });
let sf_waiter = null, sf_last = '';
sf_lines.on('line', (line) => {
  if (line.includes(' score ')) sf_last = line;
  if (sf_waiter && sf_waiter.test(line)) { const w = sf_waiter; sf_waiter = null; w.done(); }
});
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

await sf_send_wait(`uci\nsetoption name SyzygyPath value ${args.path}\nisready\n`, /^readyok/);
let compared = 0, mismatches = 0;
const by_wdl = { '-2': 0, '-1': 0, '0': 0, '1': 0, '2': 0 };
while (compared < args.positions) {
  const fen = random_position();
  const ours = corvane(fen), theirs = fathom(fen);
  sf_last = '';
  await sf_send_wait(`ucinewgame\nposition fen ${fen}\ngo depth 1\n`, /^bestmove/);
  const sf_wdl = sf_last ? sf_class(sf_last) : null;
  compared++;
  if (ours) by_wdl[ours.wdl]++;
  if (!ours || !theirs || ours.wdl !== theirs.wdl || ours.dtz !== theirs.dtz || ours.wdl !== sf_wdl) {
    mismatches++;
    console.log(`MISMATCH ${fen}: corvane ${JSON.stringify(ours)} fathom ${JSON.stringify(theirs)} ` +
                `stockfish ${sf_wdl} (${sf_last.replace(/.*score /, '').replace(/ nodes.*/, '')})`);
  }
}
sf.stdin.write('quit\n');
console.log(`syzygy-compare: ${compared} positions, ${mismatches} mismatches; by WDL loss ${by_wdl['-2']} ` +
            `blessed ${by_wdl['-1']} draw ${by_wdl['0']} cursed ${by_wdl['1']} win ${by_wdl['2']}`);
process.exit(mismatches ? 1 : 0);
