// Fixed patterns: trapped bishops, bishops shut in by their own centre pawns,
// rooks shut in by their own king, blocked centre pawns. Plain square tests.
#include "board/board.h"
#include "eval/eval.h"

namespace {
constexpr uint64_t bit64(Square sq) { return uint64_t(1) << square_to_index(sq); }
}  // namespace

void eval_patterns(const Board* b, int* opening, int* endgame) {
    const int* s = b->squares;
    int op = 0;
    int eg = 0;
    // The bishop squares of the traps, seen first through the men of each colour: a man
    // of that colour there is rare.
    constexpr uint64_t white_traps = bit64(SQ_A7) | bit64(SQ_B8) | bit64(SQ_H7) | bit64(SQ_G8) |
                                     bit64(SQ_A6) | bit64(SQ_H6);
    constexpr uint64_t black_traps = bit64(SQ_A2) | bit64(SQ_B1) | bit64(SQ_H2) | bit64(SQ_G1) |
                                     bit64(SQ_A3) | bit64(SQ_H3);

    // Bishops trapped on the edge behind an enemy pawn.
    if (b->men[WHITE] & white_traps) {
        if ((s[SQ_A7] == WHITE_BISHOP && s[SQ_B6] == BLACK_PAWN) ||
            (s[SQ_B8] == WHITE_BISHOP && s[SQ_C7] == BLACK_PAWN)) {
            op -= 100;
            eg -= 100;
        }
        if ((s[SQ_H7] == WHITE_BISHOP && s[SQ_G6] == BLACK_PAWN) ||
            (s[SQ_G8] == WHITE_BISHOP && s[SQ_F7] == BLACK_PAWN)) {
            op -= 100;
            eg -= 100;
        }
        if (s[SQ_A6] == WHITE_BISHOP && s[SQ_B5] == BLACK_PAWN) {
            op -= 50;
            eg -= 50;
        }
        if (s[SQ_H6] == WHITE_BISHOP && s[SQ_G5] == BLACK_PAWN) {
            op -= 50;
            eg -= 50;
        }
    }
    if (b->men[BLACK] & black_traps) {
        if ((s[SQ_A2] == BLACK_BISHOP && s[SQ_B3] == WHITE_PAWN) ||
            (s[SQ_B1] == BLACK_BISHOP && s[SQ_C2] == WHITE_PAWN)) {
            op += 100;
            eg += 100;
        }
        if ((s[SQ_H2] == BLACK_BISHOP && s[SQ_G3] == WHITE_PAWN) ||
            (s[SQ_G1] == BLACK_BISHOP && s[SQ_F2] == WHITE_PAWN)) {
            op += 100;
            eg += 100;
        }
        if (s[SQ_A3] == BLACK_BISHOP && s[SQ_B4] == WHITE_PAWN) {
            op += 50;
            eg += 50;
        }
        if (s[SQ_H3] == BLACK_BISHOP && s[SQ_G4] == WHITE_PAWN) {
            op += 50;
            eg += 50;
        }
    }
    // Centre pawns that cannot advance: the bishop behind them stays shut in.
    const bool white_d_blocked = s[SQ_D2] == WHITE_PAWN && s[SQ_D3] != EMPTY;
    const bool white_e_blocked = s[SQ_E2] == WHITE_PAWN && s[SQ_E3] != EMPTY;
    const bool black_d_blocked = s[SQ_D7] == BLACK_PAWN && s[SQ_D6] != EMPTY;
    const bool black_e_blocked = s[SQ_E7] == BLACK_PAWN && s[SQ_E6] != EMPTY;
    if (white_d_blocked && s[SQ_C1] == WHITE_BISHOP) op -= 50;
    if (white_e_blocked && s[SQ_F1] == WHITE_BISHOP) op -= 50;
    if (black_d_blocked && s[SQ_C8] == BLACK_BISHOP) op += 50;
    if (black_e_blocked && s[SQ_F8] == BLACK_BISHOP) op += 50;

    // A king that has walked towards its corner without castling shuts in the rook.
    const int white_king = b->pieces[WHITE][0];
    const int black_king = b->pieces[BLACK][0];
    if ((white_king == SQ_C1 || white_king == SQ_B1) &&
        (s[SQ_A1] == WHITE_ROOK || s[SQ_A2] == WHITE_ROOK || s[SQ_B1] == WHITE_ROOK))
        op -= 50;
    if ((white_king == SQ_F1 || white_king == SQ_G1) &&
        (s[SQ_H1] == WHITE_ROOK || s[SQ_H2] == WHITE_ROOK || s[SQ_G1] == WHITE_ROOK))
        op -= 50;
    if ((black_king == SQ_C8 || black_king == SQ_B8) &&
        (s[SQ_A8] == BLACK_ROOK || s[SQ_A7] == BLACK_ROOK || s[SQ_B8] == BLACK_ROOK))
        op += 50;
    if ((black_king == SQ_F8 || black_king == SQ_G8) &&
        (s[SQ_H8] == BLACK_ROOK || s[SQ_H7] == BLACK_ROOK || s[SQ_G8] == BLACK_ROOK))
        op += 50;

    if (white_e_blocked) op -= 10;
    if (white_d_blocked) op -= 10;
    if (black_e_blocked) op += 10;
    if (black_d_blocked) op += 10;

    *opening += op;
    *endgame += eg;
}
