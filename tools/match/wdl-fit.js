#!/usr/bin/env node
// The win/draw/loss model behind "UCI_ShowWDL", fitted to the engine's own games.
//
//   node wdl-fit.js openings [-count N] [-seed S] [-plies P]
//       writes N opening lines (SAN) to standard output: each line of openings.txt followed
//       by P random legal plies (default 2), no two alike, so that self-play games differ.
//   node wdl-fit.js fit [-degree D] FILE.pgn...
//       reads games written by match.js (each engine move's comment starts with its score,
//       "+0.25/12" or "-M3"), takes one sample per scored move: the score for the side that
//       moved, the material on the board before the move (pawn 1, knight and bishop 3, rook 5,
//       queen 9, both sides) and the game's result for that side; mate scores are left out.
//       It fits, by maximum likelihood,
//           win(s, m)  = 1 / (1 + exp(-(s - a(m)) / b(m)))
//           loss(s, m) = win(-s, m),   draw = 1 - win - loss,
//       with a and b polynomials of degree D (default 1) in x = clamp(m, 17, 78) / 58, and
//       prints the coefficients, the fit's log-loss against the class frequencies alone, a
//       held-out check (fit on the even games, scored on the odd ones) and a calibration table.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';
import { seeded_random } from './positions.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const PIECE_VALUE = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };

function arg_value(args, name, fallback) {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const v = args[i + 1];
  args.splice(i, 2);
  return v;
}

function opening_lines() {
  return fs.readFileSync(path.join(here, 'openings.txt'), 'utf8').split('\n')
    .map((l) => l.trim()).filter((l) => l !== '' && !l.startsWith('#') && !l.includes('/'));
}

function make_openings(count, seed, plies) {
  const random = seeded_random(seed);
  const bases = opening_lines();
  const seen = new Set();
  const out = [];
  for (let tries = 0; out.length < count && tries < count * 50; tries++) {
    const base = bases[tries % bases.length];
    const chess = new Chess();
    const sans = base.split(/\s+/).map((t) => t.replace(/^\d+\.(\.\.)?/, '')).filter((t) => t !== '');
    for (const san of sans) chess.move(san);
    const extra = [];
    for (let k = 0; k < plies && !chess.isGameOver(); k++) {
      const moves = chess.moves();
      const san = moves[Math.floor(random() * moves.length)];
      chess.move(san);
      extra.push(san);
    }
    if (chess.isGameOver()) continue;
    const key = chess.fen().split(' ').slice(0, 4).join(' ');
    if (seen.has(key)) continue;
    seen.add(key);
    out.push([...sans, ...extra].join(' '));
  }
  return out;
}

// Games of a match.js PGN file: { result, termination, fen, tokens } where tokens alternate
// SAN moves and the comment that follows each (or null).
function read_games(text) {
  const games = [];
  for (const block of text.split(/\n(?=\[Event )/)) {
    const tags = {};
    for (const m of block.matchAll(/^\[(\w+) "((?:[^"\\]|\\.)*)"\]$/gm)) tags[m[1]] = m[2];
    if (!tags.Result) continue;
    const body = block.replace(/^\[.*\]$/gm, '');
    const moves = [];
    const re = /\{([^}]*)\}|(\S+)/g;
    for (let m; (m = re.exec(body)); ) {
      if (m[1] !== undefined) {
        if (moves.length) moves[moves.length - 1].comment = m[1];
      } else if (!/^\d+\.(\.\.)?$/.test(m[2]) && !/^(1-0|0-1|1\/2-1\/2|\*)$/.test(m[2])) {
        moves.push({ san: m[2], comment: null });
      }
    }
    games.push({ result: tags.Result, termination: tags.Termination || '', fen: tags.FEN || null, moves });
  }
  return games;
}

// Samples [score, material, outcome (0 loss, 1 draw, 2 win), game number] of the scored moves.
function game_samples(games) {
  const samples = [];
  let used = 0;
  games.forEach((g, number) => {
    if (g.termination !== 'normal') return;
    const white_outcome = { '1-0': 2, '0-1': 0, '1/2-1/2': 1 }[g.result];
    if (white_outcome === undefined) return;
    const chess = g.fen ? new Chess(g.fen) : new Chess();
    used++;
    for (const mv of g.moves) {
      const mover = chess.turn();
      let material = 0;
      for (const row of chess.board()) for (const sq of row) if (sq) material += PIECE_VALUE[sq.type];
      const score = mv.comment && /^([+-]\d+\.\d+)\//.exec(mv.comment);
      if (score) {
        const outcome = mover === 'w' ? white_outcome : 2 - white_outcome;
        samples.push([Math.round(Number(score[1]) * 100), material, outcome, number]);
      }
      chess.move(mv.san);
    }
  });
  return { samples, used };
}

function poly(c, x) {
  let v = 0;
  for (let k = c.length - 1; k >= 0; k--) v = v * x + c[k];
  return v;
}

function model(params, degree, s, m) {
  const x = Math.min(Math.max(m, 17), 78) / 58;
  const a = poly(params.slice(0, degree + 1), x);
  const b = poly(params.slice(degree + 1), x);
  const win = 1 / (1 + Math.exp(-(s - a) / b));
  const loss = 1 / (1 + Math.exp(-(-s - a) / b));
  return [loss, Math.max(1 - win - loss, 0), win];
}

// Mean negative log-likelihood per sample; parameters that make a or b non-positive anywhere
// in the material range are refused.
function log_loss(params, degree, samples) {
  for (const x of [17 / 58, 0.5, 1, 78 / 58]) {
    if (poly(params.slice(0, degree + 1), x) <= 0 || poly(params.slice(degree + 1), x) <= 1) return Infinity;
  }
  let sum = 0;
  for (const [s, m, o] of samples) sum -= Math.log(Math.max(model(params, degree, s, m)[o], 1e-12));
  return sum / samples.length;
}

function nelder_mead(f, start, step, iterations) {
  const n = start.length;
  let simplex = [start.slice()];
  for (let i = 0; i < n; i++) {
    const p = start.slice();
    p[i] += step[i];
    simplex.push(p);
  }
  let values = simplex.map(f);
  for (let it = 0; it < iterations; it++) {
    const order = values.map((v, i) => i).sort((i, j) => values[i] - values[j]);
    simplex = order.map((i) => simplex[i]);
    values = order.map((i) => values[i]);
    const centre = new Array(n).fill(0);
    for (let i = 0; i < n; i++) for (let k = 0; k < n; k++) centre[k] += simplex[i][k] / n;
    const towards = (t) => centre.map((c, k) => c + t * (simplex[n][k] - c));
    const reflected = towards(-1), fr = f(reflected);
    if (fr < values[0]) {
      const expanded = towards(-2), fe = f(expanded);
      [simplex[n], values[n]] = fe < fr ? [expanded, fe] : [reflected, fr];
    } else if (fr < values[n - 1]) {
      [simplex[n], values[n]] = [reflected, fr];
    } else {
      const contracted = towards(0.5), fc = f(contracted);
      if (fc < values[n]) {
        [simplex[n], values[n]] = [contracted, fc];
      } else {
        for (let i = 1; i <= n; i++) {
          simplex[i] = simplex[i].map((v, k) => simplex[0][k] + 0.5 * (v - simplex[0][k]));
          values[i] = f(simplex[i]);
        }
      }
    }
  }
  const best = values.indexOf(Math.min(...values));
  return simplex[best];
}

function fit(samples, degree) {
  const start = [150, ...new Array(degree).fill(0), 100, ...new Array(degree).fill(0)];
  const step = start.map((v, i) => (i === 0 || i === degree + 1 ? 30 : 20));
  let p = start;
  for (let round = 0; round < 4; round++) p = nelder_mead((q) => log_loss(q, degree, samples), p, step, 600);
  return p;
}

function null_loss(samples) {
  const counts = [0, 0, 0];
  for (const s of samples) counts[s[2]]++;
  let sum = 0;
  for (const c of counts) if (c) sum -= c * Math.log(c / samples.length);
  return { loss: sum / samples.length, counts };
}

function main() {
  const args = process.argv.slice(2);
  const command = args.shift();
  if (command === 'openings') {
    const count = Number(arg_value(args, '-count', '300'));
    const seed = Number(arg_value(args, '-seed', '1'));
    const plies = Number(arg_value(args, '-plies', '2'));
    const lines = make_openings(count, seed, plies);
    process.stdout.write('# Openings for the WDL self-play games: openings.txt lines and ' +
      `${plies} random plies each (node wdl-fit.js openings -count ${count} -seed ${seed} -plies ${plies}).\n`);
    process.stdout.write(lines.join('\n') + '\n');
    return;
  }
  if (command !== 'fit' || args.length === 0) {
    console.error('usage: node wdl-fit.js openings [-count N] [-seed S] [-plies P]\n' +
      '       node wdl-fit.js fit [-degree D] FILE.pgn...');
    process.exit(2);
  }
  const degree = Number(arg_value(args, '-degree', '1'));
  const games = args.flatMap((f) => read_games(fs.readFileSync(f, 'utf8')));
  const { samples, used } = game_samples(games);
  if (samples.length === 0) {
    console.error('wdl-fit: no scored moves in these games');
    process.exit(1);
  }
  const params = fit(samples, degree);
  const base = null_loss(samples);
  const train = samples.filter((s) => s[3] % 2 === 0), test = samples.filter((s) => s[3] % 2 === 1);
  const half = fit(train, degree);
  const result_counts = { win: 0, draw: 0, loss: 0 };
  for (const g of games) {
    if (g.termination !== 'normal') continue;
    if (g.result === '1/2-1/2') result_counts.draw++;
    else result_counts.win++;
  }
  console.log(`games read ${games.length}, used ${used} (decisive ${result_counts.win}, drawn ${result_counts.draw})`);
  console.log(`samples ${samples.length} (losses ${base.counts[0]}, draws ${base.counts[1]}, wins ${base.counts[2]})`);
  console.log(`degree ${degree}, x = clamp(material, 17, 78) / 58`);
  console.log(`a(x) = ${params.slice(0, degree + 1).map((v, k) => `${v.toFixed(3)}${k ? ` x^${k}` : ''}`).join(' + ')}`);
  console.log(`b(x) = ${params.slice(degree + 1).map((v, k) => `${v.toFixed(3)}${k ? ` x^${k}` : ''}`).join(' + ')}`);
  console.log(`log-loss per sample: model ${log_loss(params, degree, samples).toFixed(4)}, ` +
    `class frequencies alone ${base.loss.toFixed(4)}`);
  console.log(`held out (fit on even games, scored on odd): model ${log_loss(half, degree, test).toFixed(4)}, ` +
    `class frequencies alone ${null_loss(test).loss.toFixed(4)}`);
  console.log('calibration, score bin: samples, observed W/D/L %, predicted W/D/L %');
  const edges = [-Infinity, -400, -250, -150, -80, -30, 30, 80, 150, 250, 400, Infinity];
  for (let i = 0; i + 1 < edges.length; i++) {
    const bin = samples.filter(([s]) => s >= edges[i] && s < edges[i + 1]);
    if (bin.length === 0) continue;
    const seen = [0, 0, 0], want = [0, 0, 0];
    for (const [s, m, o] of bin) {
      seen[o]++;
      model(params, degree, s, m).forEach((p, k) => { want[k] += p; });
    }
    const pct = (v) => (100 * v / bin.length).toFixed(1);
    console.log(`  [${edges[i]}, ${edges[i + 1]}): ${bin.length}, ` +
      `${pct(seen[2])}/${pct(seen[1])}/${pct(seen[0])}, ${pct(want[2])}/${pct(want[1])}/${pct(want[0])}`);
  }
}

main();
