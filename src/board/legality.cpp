// Legality tests, the legal move list and the mate test.
#include "board/board.h"

bool move_is_pseudo_legal(const Board* b, Move move) {
    if (!move_is_real(move)) return false;
    int kind = move_kind(move);
    // Promotion bits belong to promotions only; any other code carrying them is foreign.
    if (kind != MOVE_PROMOTION && (move & MOVE_PROMOTION_MASK)) return false;
    if (kind != MOVE_NORMAL) {
        MoveList list;
        generate_moves(&list, b);
        for (int i = 0; i < list.count; i++)
            if (list.moves[i] == move) return true;
        return false;
    }
    const int* sq = b->squares;
    int us = b->turn;
    int from = move_from_square(move), to = move_to_square(move);
    int man = sq[from];
    if (!(man & colour_bit(us)) || (sq[to] & colour_bit(us))) return false;
    int delta = to - from;
    if (man & PAWN_BITS) {
        if (promotion_rank[to]) return false;
        int fwd = pawn_forward[us];
        if (sq[to] == EMPTY) {
            if (delta == fwd) return true;
            return delta == 2 * fwd && relative_rank(us, from) == 1 && sq[from + fwd] == EMPTY;
        }
        return delta == fwd - 1 || delta == fwd + 1;
    }
    return piece_reaches(sq, from, to);
}

void generate_legal(MoveList* list, const Board* b) {
    CheckInfo info;
    if (board_checkers(b, &info)) {
        generate_evasions(list, b, &info, true, false);
        return;
    }
    generate_moves(list, b);
    // The same test as move_legal_test, with the pins found once for the whole list.
    int us = b->turn, them = us ^ 1;
    int king = b->pieces[us][0];
    int pinned[16];
    const int pin_count = board_line_blockers(b, them, king, pinned);
    int kept = 0;
    for (int i = 0; i < list->count; i++) {
        Move m = list->moves[i];
        int from = move_from_square(m);
        bool legal;
        if (m & MOVE_CASTLE) {  // castling or en passant
            legal = move_legal_test(b, m);
        } else if (from == king) {
            legal = !square_attacked(b, move_to_square(m), them);
        } else {
            legal = true;
            for (int j = 0; j < pin_count; j++)
                if (pinned[j] == from)
                    legal = line_step[king - move_to_square(m) + DELTA_BIAS] == line_step[king - from + DELTA_BIAS];
        }
        if (!legal) continue;
        list->moves[kept] = list->moves[i];
        list->values[kept] = list->values[i];
        kept++;
    }
    list->count = kept;
}

bool board_is_mated(const Board* b) {
    CheckInfo info;
    if (!board_checkers(b, &info)) return false;
    MoveList scratch;
    return generate_evasions(&scratch, b, &info, true, true) == 0;
}
