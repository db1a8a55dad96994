// Runs the match runner against the scriptable fake engine and checks that it
// referees what it must: each kind of misbehaviour, mate, repetition, and
// that its PGN reads back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';
import { elo_estimate, format_elo } from '../report.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const MATCH = path.join(HERE, '..', 'match.js');
const FAKE = path.join(HERE, '..', 'fixtures', 'fake_engine.js');

async function run_match(engine_args, extra = [], openings = null) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'match-test-'));
  const files = { pgn: path.join(dir, 'games.pgn'), json: path.join(dir, 'sum.json'), log: path.join(dir, 'uci.log') };
  const args = [MATCH];
  engine_args.forEach(([name, fake_args]) => {
    args.push('-engine', `name=${name}`, `cmd=${process.execPath}`, `arg=${FAKE}`, ...fake_args.map((a) => `arg=${a}`));
  });
  if (openings) {
    const f = path.join(dir, 'openings.txt');
    fs.writeFileSync(f, openings.join('\n') + '\n');
    args.push('-openings', f);
  }
  args.push('-pgnout', files.pgn, '-json', files.json, '-log', files.log, ...extra);
  const out = await new Promise((resolve) => {
    const child = spawn(process.execPath, args);
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
    child.on('close', (status) => {
      clearTimeout(timer);
      resolve({ status, stdout, stderr });
    });
  });
  out.summary = fs.existsSync(files.json) ? JSON.parse(fs.readFileSync(files.json, 'utf8')) : null;
  out.pgn = fs.existsSync(files.pgn) ? fs.readFileSync(files.pgn, 'utf8') : '';
  out.log = fs.existsSync(files.log) ? fs.readFileSync(files.log, 'utf8') : '';
  return out;
}

const split_games = (pgn) => pgn.split(/\n(?=\[Event )/).filter((g) => g.trim());

test('each kind of misbehaviour loses the game and is counted against the culprit', async () => {
  const cases = [
    { fault: 'illegal@3', kind: 'illegal', termination: 'rules infraction', reason: /makes an illegal move: e[18]e[18]/ },
    { fault: 'malformed@2', kind: 'illegal', termination: 'rules infraction', reason: /malformed move: "bestmove \(none\)"/ },
    { fault: 'crash@4', kind: 'crash', termination: 'abandoned', reason: /crashed: exit code 3/ },
    { fault: 'stall@3', kind: 'stall', termination: 'stalled connection', reason: /stalled: no bestmove/ },
    { fault: 'slow@3', kind: 'time', termination: 'time forfeit', reason: /loses on time/ },
  ];
  const runs = await Promise.all(cases.map((c) => run_match([['good', []], ['bad', ['--fault', c.fault]]],
    ['-games', '2', '-tc', '1+0', '-stallmargin', '1000', '-require-clean', 'bad'])));
  for (const [k, c] of cases.entries()) {
    const r = runs[k];
    assert.equal(r.status, 1, `${c.fault}: -require-clean must fail\n${r.stdout}${r.stderr}`);
    const s = r.summary;
    assert.deepEqual(s.faults.good, { illegal: 0, crash: 0, stall: 0, time: 0, quit: 0 }, c.fault);
    assert.equal(s.faults.bad[c.kind], 2, c.fault);
    assert.equal(s.wins, 2, c.fault);
    const games = split_games(r.pgn);
    assert.equal(games.length, 2, c.fault);
    for (const g of games) {
      assert.match(g, new RegExp(`\\[Termination "${c.termination}"\\]`), c.fault);
      assert.match(g, c.reason, c.fault);
    }
    // Both colours: the culprit was Black in game 1 and White in game 2.
    assert.deepEqual(s.results.map((x) => x.result), ['1-0', '0-1'], c.fault);
  }
});

test('an engine that ignores quit is killed and counted', async () => {
  const r = await run_match([['good', []], ['bad', ['--fault', 'hang']]], ['-games', '1', '-require-clean', 'bad']);
  assert.equal(r.status, 1, r.stdout + r.stderr);
  assert.equal(r.summary.faults.bad.quit, 1);
  assert.equal(r.summary.faults.good.quit, 0);
  assert.match(r.stdout, /bad did not exit within 2000 ms of quit/);
});

test('clean games pass -require-clean, speak UCI as a GUI does and give readable PGN', async () => {
  const r = await run_match([['a', []], ['b', []]],
    ['-games', '2', '-tc', '5+0.1', '-concurrency', '2', '-require-clean', '1', '-require-clean', '2']);
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.equal(r.summary.games, 2);
  assert.match(r.stdout, /Score of a vs b: \d+ - \d+ - \d+/);
  assert.match(r.stdout, /Elo difference: /);
  const games = split_games(r.pgn);
  assert.equal(games.length, 2);
  for (const g of games) {
    const chess = new Chess();
    chess.loadPgn(g);
    // A clean game ends only by the rules, and the PGN's last position shows it.
    assert.ok(chess.isGameOver(), `game not over at its end:\n${g}`);
    assert.match(g, /\[TimeControl "5\+0\.1"\]/);
  }
  const gos = r.log.split('\n').filter((l) => / < go /.test(l));
  assert.ok(gos.length > 0);
  for (const l of gos) assert.match(l, /< go wtime \d+ btime \d+ winc 100 binc 100$/);
  assert.match(r.log, /< position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6/);
  for (const cmd of ['uci', 'isready', 'ucinewgame', 'quit']) assert.match(r.log, new RegExp(`< ${cmd}$`, 'm'));
});

test('pondering: ponderhit when the expected move comes, stop otherwise, faults counted', async () => {
  // b always plays its first legal move, which is what a expects: a gets ponderhits.
  // a plays at random, so b's expectation mostly fails: b gets stops.
  const clean = run_match([['a', []], ['b', ['--first']]],
    ['-ponder', '-games', '1', '-tc', '2+0.1', '-require-clean', '1', '-require-clean', '2']);
  const cases = [
    { fault: 'early', kind: 'illegal', reason: /sends a bestmove while pondering/ },
    { fault: 'deaf', kind: 'stall', reason: /stalled when told to stop pondering/ },
  ];
  const faulty = cases.map((c) => run_match([['good', []], ['bad', ['--fault', c.fault]]],
    ['-ponder', '-games', '2', '-tc', '2+0.1', '-stallmargin', '1000', '-require-clean', 'bad']));
  const r = await clean;
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.match(r.log, /a < go ponder wtime \d+ btime \d+ winc 100 binc 100$/m);
  assert.match(r.log, /a < ponderhit$/m);
  assert.match(r.log, /b < stop$/m);
  for (const g of split_games(r.pgn)) new Chess().loadPgn(g);

  for (const [k, c] of cases.entries()) {
    const bad = await faulty[k];
    assert.equal(bad.status, 1, c.fault);
    assert.equal(bad.summary.faults.bad[c.kind], 2, c.fault);
    assert.equal(bad.summary.faults.good[c.kind], 0, c.fault);
    for (const g of split_games(bad.pgn)) assert.match(g, c.reason, c.fault);
  }
});

test('a node control sends go nodes, keeps no clock and still catches a stall', async () => {
  // slow@2 thinks for a second: no loss without a clock. stall@3 never answers.
  const [clean, stall] = await Promise.all([
    run_match([['a', []], ['b', ['--fault', 'slow@2']]],
      ['-ponder', '-games', '2', '-tc', 'nodes=300', '-stallmargin', '3000', '-require-clean', '1', '-require-clean', '2']),
    run_match([['good', []], ['bad', ['--fault', 'stall@3']]],
      ['-games', '2', '-tc', 'nodes=300', '-stallmargin', '1000', '-require-clean', 'bad']),
  ]);
  assert.equal(clean.status, 0, clean.stdout + clean.stderr);
  const gos = clean.log.split('\n').filter((l) => / < go /.test(l));
  assert.ok(gos.length > 0);
  for (const l of gos) assert.match(l, /< go (ponder )?nodes 300$/);
  assert.ok(gos.some((l) => /< go ponder nodes 300$/.test(l)));
  for (const g of split_games(clean.pgn)) {
    assert.match(g, /\[TimeControl "-"\]/);
    assert.match(g, /\[NodeLimit "300"\]/);
    new Chess().loadPgn(g);
  }
  assert.match(clean.stdout, /time control nodes=300/);

  assert.equal(stall.status, 1, stall.stdout + stall.stderr);
  assert.equal(stall.summary.faults.bad.stall, 2);
  for (const g of split_games(stall.pgn)) assert.match(g, /stalled: no bestmove within 1000 ms of go nodes 300/);
});

test('bad node controls are refused', async () => {
  for (const tc of ['nodes=0', 'nodes=', 'nodes=12x', 'nodes']) {
    const r = await run_match([['a', []], ['b', []]], ['-games', '1', '-tc', tc]);
    assert.equal(r.status, 2, tc);
    assert.match(r.stderr, /bad (node count|time control)/, tc);
  }
});

test('mate and 3-fold repetition end the game with the right result', async () => {
  const mate = await run_match([['a', []], ['b', ['--script', 'd8h4']]], ['-games', '1'], ['1. f3 e5 2. g4']);
  assert.equal(mate.summary.results[0].result, '0-1');
  assert.equal(mate.summary.results[0].ending, 'checkmate');
  assert.match(mate.pgn, /2\. g4 \{end of opening\} 2\.\.\. Qh4# \{[^}]*, Black mates\} 0-1/);

  const start = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
  const rep = await run_match([['a', ['--script', 'g1f3,f3g1']], ['b', ['--script', 'b8c6,c6b8']]],
    ['-games', '1'], [start]);
  assert.equal(rep.summary.results[0].ending, '3-fold repetition');
  assert.equal(rep.summary.results[0].result, '1/2-1/2');
  assert.match(rep.pgn, /\[FEN "rnbqkbnr/);
  assert.match(rep.log, /< position fen rnbqkbnr\S+ w KQkq - 0 1 moves g1f3 b8c6 f3g1 b8c6|< position fen rnbqkbnr\S+ w KQkq - 0 1 moves g1f3 b8c6 f3g1 c6b8/);
  const chess = new Chess();
  chess.loadPgn(rep.pgn);
  assert.equal(chess.history().length, 8);
});

test('Elo difference and margin from a score', () => {
  const cases = [
    // wins, losses, draws, Elo, margin (null: not finite)
    [15, 5, 0, 190.8, 217.6], // a 75% score is +190.8 whichever way it is made
    [10, 0, 10, 190.8, 107.2], // draws narrow the margin
    [5, 15, 0, -190.8, 217.6],
    [10, 10, 0, 0, 163.3],
  ];
  for (const [w, l, d, elo, margin] of cases) {
    const e = elo_estimate(w, l, d);
    assert.ok(Math.abs(e.elo - elo) < 0.1, `${w}-${l}-${d}: ${e.elo}`);
    assert.ok(Math.abs(e.margin - margin) < 0.1, `${w}-${l}-${d}: ${e.margin}`);
  }
  assert.equal(format_elo(elo_estimate(20, 0, 0)), '+inf');
  assert.equal(format_elo(elo_estimate(22, 2, 0)), '+416.6 (95% interval +247.5 to +inf)');
  assert.equal(format_elo(elo_estimate(0, 0, 0)), 'n/a');
});
