// Plays one game between two started UCI engines and referees it with chess.js, or with
// chessops for Fischer Random openings.
import { Chess } from 'chess.js';
import { Chess960Referee } from './chess960.js';
import { performance } from 'node:perf_hooks';
import { EngineGone } from './engine.js';

const UCI_MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

// An opening is { fen: string|null, moves: [san...], chess960: bool }. Returns the
// replayed position and the moves in UCI notation, or throws on a bad opening.
export function replay_opening(opening) {
  const chess = opening.chess960 ? new Chess960Referee(opening.fen)
    : opening.fen ? new Chess(opening.fen) : new Chess();
  const uci = [];
  for (const san of opening.moves) {
    let m;
    try {
      m = chess.move(san);
    } catch {
      throw new Error(`illegal opening move "${san}" in "${opening.text}"`);
    }
    uci.push(m.lan);
  }
  if (chess.isGameOver()) throw new Error(`opening "${opening.text}" leaves no game to play`);
  return { chess, uci };
}

// Parses one line of an openings file: a FEN (it has slashes) or SAN moves,
// move numbers allowed ("1. e4 c5 2. Nf3").
export function parse_opening_line(text) {
  text = text.trim();
  if (text === '' || text.startsWith('#')) return null;
  if (text.includes('/')) return { text, fen: text, moves: [] };
  const moves = text
    .split(/\s+/)
    .map((t) => t.replace(/^\d+\.(\.\.)?/, ''))
    .filter((t) => t !== '');
  return { text, fen: null, moves };
}

function describe_score(info) {
  if (!info) return null;
  let s;
  if (info.mate !== undefined) s = (info.mate > 0 ? '+M' : '-M') + Math.abs(info.mate);
  else if (info.cp !== undefined) s = (info.cp >= 0 ? '+' : '') + (info.cp / 100).toFixed(2);
  else return null;
  return info.depth !== undefined ? `${s}/${info.depth}` : s;
}

function parse_info(line, info) {
  const t = line.split(/\s+/);
  for (let i = 1; i < t.length - 1; i++) {
    if (t[i] === 'depth') info.depth = Number(t[i + 1]);
    else if (t[i] === 'score') {
      if (t[i + 1] === 'cp') {
        info.cp = Number(t[i + 2]);
        delete info.mate;
      } else if (t[i + 1] === 'mate') {
        info.mate = Number(t[i + 2]);
        delete info.cp;
      }
    } else if (t[i] === 'pv') break;
  }
}

// settings: { base_ms, inc_ms, nodes, time_margin_ms, stall_margin_ms, ready_timeout_ms }
// With nodes set, every search is "go nodes N" and no clock runs: only a stall loses.
// An engine set up with ponder thinks on the opponent's time: after its
// move it gets "go ponder" on the move it expects, then "ponderhit" when that
// move comes, else "stop" and a new search.
// Returns { result, termination, ending, reason, fault: {side, kind}|null,
// late_faults: [{side, kind, reason}], opening_uci, played }.
export async function play_game(white, black, opening, settings) {
  const { chess, uci } = replay_opening(opening);
  const start = opening.fen ? `fen ${opening.fen}` : 'startpos';
  const engines = { w: white, b: black };
  const names = { w: 'White', b: 'Black' };
  const clock = { w: settings.base_ms, b: settings.base_ms };
  const inc = settings.inc_ms;
  const played = []; // { san, uci, comment }
  const ponder = { w: null, b: null }; // the move each engine ponders on

  const finish = (result, termination, ending, reason, fault = null) => ({
    result,
    termination,
    ending,
    reason,
    fault,
    late_faults: [],
    opening_uci: uci,
    played,
  });
  const loss_of = (side) => (side === 'w' ? '0-1' : '1-0');
  const gone = (side, e, what) => (e.kind === 'crash'
    ? finish(loss_of(side), 'abandoned', 'crash', `${names[side]}'s engine crashed${what}: ${e.message}`,
      { side, kind: 'crash' })
    : finish(loss_of(side), 'stalled connection', 'stall', `${names[side]}'s engine stalled${what}: ${e.message}`,
      { side, kind: 'stall' }));
  const position = (moves) => (moves.length ? `position ${start} moves ${moves.join(' ')}` : `position ${start}`);
  const clocks = () => (settings.nodes ? `nodes ${settings.nodes}`
    : `wtime ${Math.max(1, Math.round(clock.w))} btime ${Math.max(1, Math.round(clock.b))}` +
      ` winc ${inc} binc ${inc}`);
  const move_wait_ms = (side) => (settings.nodes ? 0 : clock[side]) + settings.stall_margin_ms;
  const is_bestmove = (line) => /^bestmove(\s|$)/.test(line);

  async function run() {
    for (const side of ['w', 'b']) {
      try {
        await engines[side].new_game(settings.ready_timeout_ms);
      } catch (e) {
        if (!(e instanceof EngineGone)) throw e;
        return gone(side, e, ' before the game');
      }
    }

    for (;;) {
      const side = chess.turn();
      const eng = engines[side];
      const name = names[side];
      const history = uci.concat(played.map((p) => p.uci));
      const info = {};
      const wait_move = () => eng.wait_for((line) => {
        if (line.startsWith('info ')) parse_info(line, info);
        return is_bestmove(line);
      }, move_wait_ms(side), 'bestmove');
      let answer;
      let t0;
      try {
        const expected = ponder[side];
        ponder[side] = null;
        if (expected !== null) {
          eng.pondering = false;
          if (eng.ponder_violation) {
            return finish(loss_of(side), 'rules infraction', 'illegal move',
              `${name} sends a bestmove while pondering: "${eng.ponder_violation}"`, { side, kind: 'illegal' });
          }
        }
        if (expected !== null && expected === history[history.length - 1]) {
          eng.send('ponderhit');
          t0 = performance.now();
          answer = await wait_move();
        } else {
          if (expected !== null) {
            eng.send('stop');
            try {
              await eng.wait_for(is_bestmove, settings.stall_margin_ms, 'bestmove after stop');
            } catch (e) {
              if (!(e instanceof EngineGone)) throw e;
              return gone(side, e, ' when told to stop pondering');
            }
          }
          eng.send(position(history));
          eng.send(`go ${clocks()}`);
          t0 = performance.now();
          answer = await wait_move();
        }
      } catch (e) {
        if (!(e instanceof EngineGone)) throw e;
        if (e.kind === 'crash') return gone(side, e, '');
        return finish(loss_of(side), 'stalled connection', 'stall',
          settings.nodes
            ? `${name}'s engine stalled: no bestmove within ${settings.stall_margin_ms} ms of go nodes ${settings.nodes}`
            : `${name}'s engine stalled: no bestmove within ${Math.round(clock[side])} ms + ${settings.stall_margin_ms} ms`,
          { side, kind: 'stall' });
      }
      const used = answer.when - t0;
      if (!settings.nodes && used > clock[side] + settings.time_margin_ms) {
        return finish(loss_of(side), 'time forfeit', 'time loss',
          `${name} loses on time: used ${Math.round(used)} ms of ${Math.round(clock[side])} ms`,
          { side, kind: 'time' });
      }
      const words = answer.line.split(/\s+/);
      const token = words[1] ?? '';
      if (!UCI_MOVE.test(token)) {
        return finish(loss_of(side), 'rules infraction', 'malformed move',
          `${name} sends a malformed move: "${answer.line}"`, { side, kind: 'illegal' });
      }
      const legal = chess.moves({ verbose: true }).find((m) => m.lan === token);
      if (!legal) {
        return finish(loss_of(side), 'rules infraction', 'illegal move',
          `${name} makes an illegal move: ${token} in ${chess.fen()}`, { side, kind: 'illegal' });
      }
      clock[side] = clock[side] - used + inc;
      const m = chess.move(legal);
      const score = describe_score(info);
      played.push({ san: m.san, uci: m.lan, comment: `${score ? score + ' ' : ''}${(used / 1000).toFixed(3)}s` });

      if (chess.isCheckmate()) return finish(side === 'w' ? '1-0' : '0-1', 'normal', 'checkmate', `${name} mates`);
      if (chess.isStalemate()) return finish('1/2-1/2', 'normal', 'stalemate', 'Draw by stalemate');
      if (chess.isInsufficientMaterial()) {
        return finish('1/2-1/2', 'normal', 'insufficient material', 'Draw by insufficient material');
      }
      if (chess.isThreefoldRepetition()) return finish('1/2-1/2', 'normal', '3-fold repetition', 'Draw by 3-fold repetition');
      if (chess.isDrawByFiftyMoves()) return finish('1/2-1/2', 'normal', 'fifty-move rule', 'Draw by fifty-move rule');

      // Ponder only on a move that is legal in the position after ours.
      if (eng.setup.ponder && words[2] === 'ponder' && words[3] &&
          chess.moves({ verbose: true }).some((x) => x.lan === words[3])) {
        eng.send(position(history.concat([m.lan, words[3]])));
        eng.send(`go ponder ${clocks()}`);
        eng.pondering = true;
        eng.ponder_violation = null;
        ponder[side] = words[3];
      }
    }
  }

  const game = await run();
  // An engine still pondering when the game ends is stopped, as a GUI does;
  // one that does not answer is at fault even though the game is decided.
  for (const side of ['w', 'b']) {
    const eng = engines[side];
    if (ponder[side] === null || !eng.alive) continue;
    eng.pondering = false;
    eng.send('stop');
    try {
      await eng.wait_for(is_bestmove, settings.stall_margin_ms, 'bestmove after stop');
    } catch (e) {
      if (!(e instanceof EngineGone)) throw e;
      game.late_faults.push({ side, kind: e.kind,
        reason: `${names[side]}'s engine ${e.kind === 'crash' ? 'crashed' : 'stalled'} when told to stop pondering after the game: ${e.message}` });
    }
  }
  return game;
}
