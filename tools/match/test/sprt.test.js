// The pentanomial statistics and the SPRT of the match runner: the figures against worked
// values published by another SPRT calculator, the stopping rule with the scriptable fake
// engine, and the refusal of bad settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { penta_llr, penta_estimate, sprt_bounds, sprt_decision, parse_sprt, pair_bin } from '../sprt.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const MATCH = path.join(HERE, '..', 'match.js');
const FAKE = path.join(HERE, '..', 'fixtures', 'fake_engine.js');

// fastchess's result blocks (normalised-Elo pentanomial SPRT, its default), as published in
// github.com/Toudonou/zeno, scripts/sprt_tests/testing.md: the pair counts "Ptnml(0-2)", the
// bounds "[elo0, elo1]" and the printed "LLR", "Elo: x +/- m" and "nElo: y +/- n".
const PUBLISHED = [
  { penta: [224, 309, 874, 347, 246], elo0: 0, elo1: 2, llr: 0.53, elo: 7.12, margin: 8.57, nelo: 8.95, nelo_margin: 10.77 },
  { penta: [200, 557, 1005, 643, 249], elo0: 0, elo1: 5, llr: 2.97, elo: 12.05, margin: 7.02, nelo: 16.07, nelo_margin: 9.35 },
  { penta: [82, 297, 528, 321, 154], elo0: 0, elo1: 5, llr: 2.95, elo: 21.14, margin: 9.71, nelo: 28.28, nelo_margin: 12.95 },
  { penta: [31, 85, 272, 279, 312], elo0: 120, elo1: 125, llr: 2.89, elo: 141.48, margin: 13.88, nelo: 174.87, nelo_margin: 15.39 },
  { penta: [1909, 4418, 9199, 4508, 1964], elo0: -11, elo1: -10, llr: 4.60, elo: 1.58, margin: 2.42, nelo: 2.12, nelo_margin: 3.25 },
  { penta: [38, 144, 1344, 1977, 6497], elo0: null, elo: 328.36, margin: 6.02, nelo: 449.43, nelo_margin: 4.82 },
];

test('LLR, Elo and normalised Elo match the published worked values', () => {
  for (const c of PUBLISHED) {
    const what = `Ptnml ${c.penta.join(',')}`;
    if (c.elo0 !== null) assert.equal(penta_llr(c.penta, c.elo0, c.elo1).toFixed(2), c.llr.toFixed(2), what);
    const e = penta_estimate(c.penta);
    assert.equal(e.elo.toFixed(2), c.elo.toFixed(2), what);
    assert.equal(((e.hi - e.lo) / 2).toFixed(2), c.margin.toFixed(2), what);
    assert.equal(e.nelo.toFixed(2), c.nelo.toFixed(2), what);
    assert.equal(e.nelo_margin.toFixed(2), c.nelo_margin.toFixed(2), what);
  }
  // The same source's bounds: (-2.94, 2.94) at alpha = beta = 0.05, (-4.60, 4.60) at 0.01,
  // (-2.25, 2.89) at alpha 0.05 and beta 0.1.
  for (const [alpha, beta, lower, upper] of [[0.05, 0.05, -2.94, 2.94], [0.01, 0.01, -4.60, 4.60], [0.05, 0.1, -2.25, 2.89]]) {
    const b = sprt_bounds(alpha, beta);
    assert.deepEqual([b.lower.toFixed(2), b.upper.toFixed(2)], [lower.toFixed(2), upper.toFixed(2)]);
  }
});

test('the LLR is antisymmetric in the colours and the decision follows the bounds', () => {
  const counts = [30, 120, 200, 160, 40];
  const mirrored = [...counts].reverse();
  assert.ok(Math.abs(penta_llr(counts, 0, 5) + penta_llr(mirrored, -5, 0)) < 1e-9);
  // Identical play (every pair 1 : 1) has no spread at all and still decides for H0.
  assert.ok(penta_llr([0, 0, 60, 0, 0], 0, 100) < sprt_bounds(0.05, 0.05).lower);
  const b = sprt_bounds(0.05, 0.05);
  assert.equal(sprt_decision(b.upper, b), 'H1');
  assert.equal(sprt_decision(b.lower, b), 'H0');
  assert.equal(sprt_decision(0, b), null);
  assert.deepEqual([[0, 0], [0, 0.5], [1, 0], [0.5, 1], [1, 1]].map(([x, y]) => pair_bin(x, y)), [0, 1, 2, 3, 4]);
});

test('bad -sprt settings are refused with a message', () => {
  const bad = [
    [['elo0=5', 'elo1=5'], /elo0 \(5\) must be below elo1/],
    [['elo0=5', 'elo1=0'], /must be below/],
    [['elo0=0', 'elo1=5', 'alpha=0'], /alpha must lie strictly between 0 and 0.5/],
    [['elo0=0', 'elo1=5', 'beta=0.5'], /beta must lie strictly between/],
    [['elo0=0', 'elo1=5', 'alpha=-0.1'], /alpha must lie/],
    [['elo0=x', 'elo1=5'], /elo0 must be a number/],
    [['elo1=5'], /needs elo0= and elo1=/],
    [['elo0=0', 'elo1=5', 'gamma=1'], /unknown setting/],
  ];
  for (const [words, message] of bad) {
    assert.throws(() => parse_sprt(words), message, words.join(' '));
    const r = spawnSync(process.execPath, [MATCH, '-engine', `cmd=${process.execPath}`, `arg=${FAKE}`,
      '-engine', `cmd=${process.execPath}`, `arg=${FAKE}`, '-sprt', ...words], { encoding: 'utf8' });
    assert.equal(r.status, 2, words.join(' '));
    assert.match(r.stderr, message);
  }
  assert.deepEqual(parse_sprt(['elo1=2.5', 'elo0=-1.75']), { elo0: -1.75, elo1: 2.5, alpha: 0.05, beta: 0.05 });
});

test('an SPRT run prints the LLR after every pair and stops once decided, before the cap', () => {
  // The second engine loses every game by an illegal move: every pair scores 2 for the first.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sprt-test-'));
  const json = path.join(dir, 'sum.json');
  const r = spawnSync(process.execPath, [MATCH,
    '-engine', 'name=good', `cmd=${process.execPath}`, `arg=${FAKE}`,
    '-engine', 'name=bad', `cmd=${process.execPath}`, `arg=${FAKE}`, 'arg=--fault', 'arg=illegal@1',
    '-tc', 'nodes=100', '-games', '200', '-concurrency', '2', '-sprt', 'elo0=0', 'elo1=100', '-json', json],
  { encoding: 'utf8', timeout: 120000 });
  assert.equal(r.status, 0, r.stdout + r.stderr);
  const pair_lines = r.stdout.split('\n').filter((l) => l.startsWith('Pair '));
  assert.ok(pair_lines.length >= 2);
  pair_lines.forEach((l, k) => assert.match(l, new RegExp(`^Pair ${k + 1}: Ptnml\\(0-2\\): \\[0, 0, 0, 0, ${k + 1}\\], ` +
    'LLR: -?[0-9.]+ \\(-2.94, 2.94\\) \\[0.00, 100.00\\] nElo$')));
  const summary = JSON.parse(fs.readFileSync(json, 'utf8'));
  assert.equal(summary.sprt.result, 'H1');
  assert.equal(summary.sprt.pairs, pair_lines.length);
  assert.ok(summary.sprt.llr >= summary.sprt.upper);
  // Pairs are counted in game order, so a slow game lets the other worker run ahead of the
  // decision; what matters is that the test stops well before the cap.
  assert.ok(summary.games >= 2 * summary.sprt.pairs && summary.games < 100, `stopped after ${summary.games} games`);
  assert.match(r.stdout, /SPRT \[0, 100\] nElo: H1 accepted after \d+ pairs/);
  fs.rmSync(dir, { recursive: true });
});

test('a fixed-length match reports the pentanomial Elo with its interval', () => {
  const r = spawnSync(process.execPath, [MATCH,
    '-engine', 'name=a', `cmd=${process.execPath}`, `arg=${FAKE}`,
    '-engine', 'name=b', `cmd=${process.execPath}`, `arg=${FAKE}`, 'arg=--fault', 'arg=illegal@1',
    '-tc', 'nodes=100', '-games', '4'], { encoding: 'utf8', timeout: 120000 });
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.match(r.stdout, /Ptnml\(0-2\): \[0, 0, 0, 0, 2\], 2 pairs/);
  assert.match(r.stdout, /Pentanomial Elo: \+inf, 95% interval \[/);
  assert.doesNotMatch(r.stdout, /^Pair /m);
});
