// Passed pawns: a bonus by rank in the opening; in the endgame one that grows with
// the rank, a safe advance, the kings' distances to the square ahead, and whether
// a lone king can still catch the pawn.
#include <bit>

#include "board/board.h"
#include "eval/eval.h"

namespace {

// Against a bare king: the rule of the square, else the own king escorting the pawn in.
bool passer_unstoppable(const Board* b, int c, int pawn, int rank_number, int queening) {
    const int o = c ^ 1;
    const int forward = pawn_forward[c];
    bool own_man_ahead = false;
    for (int t = pawn + forward; square_on_board(t); t += forward)
        if (b->squares[t] & colour_bit(c)) own_man_ahead = true;
    if (!own_man_ahead) {
        const int from = rank_number == 2 ? pawn + forward : pawn;
        const int t = square_distance(from, queening) + (b->turn == o ? 1 : 0);
        if (t < square_distance(b->pieces[o][0], queening)) return true;
    }
    const int king = b->pieces[c][0];
    if (square_distance(king, queening) <= 1 && square_distance(king, pawn) <= 1) {
        const int column = square_column(pawn);
        const bool rook_file = column == 4 || column == 11;
        if (!(rook_file && square_column(king) == column)) return true;
    }
    return false;
}

}  // namespace

void eval_passers(const Board* b, const PawnFacts* p, int* opening, int* endgame) {
    int pop[2] = {0, 0};
    int peg[2] = {0, 0};
    for (int c = 0; c < 2; c++) {
        const int o = c ^ 1;
        for (int files = p->passed_files[c]; files; files &= files - 1) {
            const int column = std::countr_zero(unsigned(files)) + 4;
            const int relative_row = pawn_mask_highest_row[b->pawn_files[c][column]];
            if (relative_row < 4 || relative_row > 11) continue;  // facts out of step with the board
            const int pawn = 16 * (relative_row ^ rank_flip[c]) + column;
            const int rank = relative_row - 3;
            const int scale = passer_rank_scale[rank];
            const int front = pawn + pawn_forward[c];
            const int queening = 16 * (11 ^ rank_flip[c]) + column;

            pop[c] += 10 + (60 * scale + 128) / 256;

            int base = 0;
            if (b->piece_count[o] == 1 && passer_unstoppable(b, c, pawn, rank, queening)) {
                base = 920;
            } else if (b->squares[front] == EMPTY &&
                       static_exchange(b, move_make(pawn, front)) >= 0) {
                base = 180;
            } else {
                base = 120;
            }
            const int v = base - 5 * square_distance(b->pieces[c][0], front) +
                          20 * square_distance(b->pieces[o][0], front);
            peg[c] += v <= 0 ? 20 : 20 + (scale * v + 128) / 256;
        }
    }
    *opening += (pop[WHITE] - pop[BLACK]) * passed_pawn_weight / 256;
    *endgame += (peg[WHITE] - peg[BLACK]) * passed_pawn_weight / 256;
}
