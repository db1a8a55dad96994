// The Fischer Random side of the match runner: the start positions, the referee's
// castling, and the refusal of an engine that does not announce UCI_Chess960.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess960Referee, chess960_back_rank, chess960_fen } from '../chess960.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));

test('the 960 start positions: numbered as usual, all distinct, bishops apart, king between rooks', () => {
  assert.equal(chess960_back_rank(518), 'RNBQKBNR');
  assert.equal(chess960_back_rank(0), 'BBQNNRKR');
  assert.equal(chess960_back_rank(959), 'RKRNNQBB');
  const seen = new Set();
  for (let n = 0; n < 960; n++) {
    const r = chess960_back_rank(n);
    seen.add(r);
    assert.equal([...r].sort().join(''), 'BBKNNQRR', r);
    assert.notEqual(r.indexOf('B') % 2, r.lastIndexOf('B') % 2, r);
    assert.ok(r.indexOf('R') < r.indexOf('K') && r.indexOf('K') < r.lastIndexOf('R'), r);
  }
  assert.equal(seen.size, 960);
  assert.equal(chess960_fen(518), 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1');
  assert.throws(() => chess960_back_rank(960));
});

test('the referee takes castling as the king onto its rook, never as a two-square step', () => {
  const lans = (fen) => new Chess960Referee(fen).moves().map((m) => m.lan);
  // King already on its destination: only the rook moves.
  let moves = lans('4k3/8/8/8/8/8/8/R1K5 w A - 0 1');
  assert.ok(moves.includes('c1a1'));
  // Rook already on its destination; the two-square step is not castling.
  moves = lans('4k3/8/8/8/8/8/8/4KR2 w F - 0 1');
  assert.ok(moves.includes('e1f1'));
  assert.ok(!moves.includes('e1g1'));
  // A queen behind the castling rook would give check once the rook has left b1.
  moves = lans('4k3/8/8/8/8/8/8/qR1K4 w B - 0 1');
  assert.ok(!moves.includes('d1b1'));
  const r = new Chess960Referee('4k3/8/8/8/8/8/8/R1K5 w A - 0 1');
  const played = r.move(r.moves().find((m) => m.lan === 'c1a1'));
  assert.equal(played.san, 'O-O-O');
  assert.equal(r.fen().split(' ')[0], '4k3/8/8/8/8/8/8/2KR4');
});

test('an engine without UCI_Chess960 is refused, as a GUI refuses it', () => {
  const fake = path.join(HERE, '..', 'fixtures', 'fake_engine.js');
  const r = spawnSync(process.execPath, [path.join(HERE, '..', 'match.js'), '-variant', 'chess960', '-games', '1',
    '-engine', 'name=a', `cmd=${process.execPath}`, `arg=${fake}`,
    '-engine', 'name=b', `cmd=${process.execPath}`, `arg=${fake}`], { timeout: 60000 });
  assert.equal(r.status, 2, r.stdout.toString() + r.stderr.toString());
  assert.match(r.stderr.toString(), /a does not support UCI_Chess960/);
});
