// Helpers of the scripts that make random positions: a seeded generator, so that a seed names
// the same positions on every machine, and the FEN placement field of a board.

// A small fixed linear congruential generator: numbers in [0, 1).
function seeded_random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state / 4294967296;
  };
}

// Puts `piece` on a random empty square of `board` (64 entries, a1 = 0); never a pawn on the
// first or last rank.
function place_randomly(board, piece, random) {
  for (;;) {
    const sq = Math.floor(random() * 64);
    const rank = sq >> 3;
    if (board[sq] || ((piece === 'P' || piece === 'p') && (rank === 0 || rank === 7))) continue;
    board[sq] = piece;
    return;
  }
}

// The FEN placement field of a board of 64 entries (a1 = 0), a piece letter or null each.
function placement_text(board) {
  const rows = [];
  for (let rank = 7; rank >= 0; rank--) {
    let row = '', empty = 0;
    for (let file = 0; file < 8; file++) {
      const p = board[8 * rank + file];
      if (!p) { empty++; continue; }
      if (empty) { row += empty; empty = 0; }
      row += p;
    }
    rows.push(row + (empty ? empty : ''));
  }
  return rows.join('/');
}

export { seeded_random, place_randomly, placement_text };
