// Fischer Random for the match tools: the 960 start positions by their standard numbers,
// and a referee on chessops with the part of chess.js's interface the match runner uses.
// Castling is the king moving onto its own rook ("e1h1", "b1a1"), as UCI engines write it
// when UCI_Chess960 is on.
import { Chess as Position } from 'chessops/chess';
import { parseFen, makeFen } from 'chessops/fen';
import { makeSan } from 'chessops/san';
import { makeUci } from 'chessops/util';

// Start position number n (0..959; 518 is the standard one) as the white back rank, "RNBQKBNR".
export function chess960_back_rank(n) {
  if (!Number.isInteger(n) || n < 0 || n > 959) throw new Error(`no Chess960 start position ${n}`);
  const rank = Array(8).fill(null);
  let q = n;
  rank[2 * (q % 4) + 1] = 'B';  // light-squared bishop: b, d, f or h
  q = Math.floor(q / 4);
  rank[2 * (q % 4)] = 'B';      // dark-squared bishop: a, c, e or g
  q = Math.floor(q / 4);
  const free = () => rank.map((p, i) => (p === null ? i : -1)).filter((i) => i >= 0);
  rank[free()[q % 6]] = 'Q';
  q = Math.floor(q / 6);
  const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][q];
  const f = free();
  rank[f[knights[0]]] = 'N';
  rank[f[knights[1]]] = 'N';
  const [r1, k, r2] = free();
  rank[r1] = 'R';
  rank[k] = 'K';
  rank[r2] = 'R';
  return rank.join('');
}

// The start position's FEN with Shredder castling letters ("HAha"), as tournament managers send it.
export function chess960_fen(n) {
  const back = chess960_back_rank(n);
  const files = [...back].map((p, i) => (p === 'R' ? 'ABCDEFGH'[i] : '')).join('');
  const castling = files[1] + files[0] + files[1].toLowerCase() + files[0].toLowerCase();
  return `${back.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${back} w ${castling} - 0 1`;
}

// Throws on a FEN chessops does not accept.
export class Chess960Referee {
  constructor(fen) {
    const setup = parseFen(fen.trim());
    if (setup.isErr) throw new Error(`bad Chess960 FEN "${fen}": ${setup.error.message}`);
    const pos = Position.fromSetup(setup.value);
    if (pos.isErr) throw new Error(`impossible Chess960 position "${fen}": ${pos.error.message}`);
    this.pos = pos.value;
    this.sans = [];
    this.seen = new Map();
    this.count_position();
  }

  // Repetitions compare placement, turn, castling and a capturable en passant square.
  count_position() {
    const key = this.fen().split(' ').slice(0, 4).join(' ');
    const n = (this.seen.get(key) || 0) + 1;
    this.seen.set(key, n);
    this.repeated = n;
  }

  turn() { return this.pos.turn === 'white' ? 'w' : 'b'; }

  fen() { return makeFen(this.pos.toSetup()); }

  history() { return this.sans.slice(); }

  moves() {
    const out = [];
    for (const [from, dests] of this.pos.allDests()) {
      const pawn = this.pos.board.get(from).role === 'pawn';
      for (const to of dests) {
        const last = (to >> 3) === 0 || (to >> 3) === 7;
        for (const promotion of pawn && last ? ['queen', 'rook', 'bishop', 'knight'] : [undefined]) {
          const move = promotion ? { from, to, promotion } : { from, to };
          out.push({ lan: makeUci(move), san: makeSan(this.pos, move), move });
        }
      }
    }
    return out;
  }

  // Takes a move object from moves() or a SAN text.
  move(m) {
    const legal = typeof m === 'string' ? this.moves().find((x) => x.san === m) : m;
    if (!legal) throw new Error(`illegal move ${m}`);
    this.pos.play(legal.move);
    this.sans.push(legal.san);
    this.count_position();
    return { san: legal.san, lan: legal.lan };
  }

  isCheckmate() { return this.pos.isCheckmate(); }
  isStalemate() { return this.pos.isStalemate(); }
  isInsufficientMaterial() { return this.pos.isInsufficientMaterial(); }
  isThreefoldRepetition() { return this.repeated >= 3; }
  isDrawByFiftyMoves() { return this.pos.halfmoves >= 100 && !this.pos.isCheckmate(); }
  isGameOver() {
    return this.pos.isEnd() || this.isThreefoldRepetition() || this.isDrawByFiftyMoves();
  }
}
