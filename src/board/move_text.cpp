// Coordinate move text ("e2e4", "e7e8q") and back.
#include "board/board.h"

int move_promotion_piece(Move move) {
    static const int types[4] = {KNIGHT_BIT, BISHOP_BIT, ROOK_BIT, QUEEN_BITS};
    return types[(move >> 12) & 3] | (move_to(move) >= 56 ? WHITE_BIT : BLACK_BIT);
}

char piece_letter(int piece) {
    int kind = piece_kind12[piece & 255];
    return kind < 0 ? '?' : piece_letters[kind];
}

bool move_format(Move move, char* buffer, int size) {
    if (size < 6) return false;
    if (move == MOVE_NULL) {
        buffer[0] = 'n', buffer[1] = 'u', buffer[2] = 'l', buffer[3] = 'l', buffer[4] = 0;
        return true;
    }
    int from = move_from_square(move), to = move_to_square(move);
    buffer[0] = char(square_column(from) + 93);
    buffer[1] = char(square_row(from) + 45);
    buffer[2] = char(square_column(to) + 93);
    buffer[3] = char(square_row(to) + 45);
    int n = 4;
    if (move_kind(move) == MOVE_PROMOTION) {
        static const char letters[4] = {'n', 'b', 'r', 'q'};
        buffer[n++] = letters[(move >> 12) & 3];
    }
    buffer[n] = 0;
    return true;
}

Move move_parse(const Board* board, const char* text) {
    // Each character is tested before the next is read, so a short word stops at its end.
    if (text[0] < 'a' || text[0] > 'h') return 0;
    if (text[1] < '1' || text[1] > '8') return 0;
    if (text[2] < 'a' || text[2] > 'h') return 0;
    if (text[3] < '1' || text[3] > '8') return 0;
    int from = square_make(text[0] - 'a', text[1] - '1');
    int to = square_make(text[2] - 'a', text[3] - '1');
    int code = move_make(from, to);
    char p = text[4];
    if (p != ' ' && p != 0) {
        switch (p) {
            case 'n': code |= MOVE_PROMOTE_KNIGHT; break;
            case 'b': code |= MOVE_PROMOTE_BISHOP; break;
            case 'r': code |= MOVE_PROMOTE_ROOK; break;
            case 'q': code |= MOVE_PROMOTE_QUEEN; break;
            default: return 0;
        }
    }
    // A promotion letter already fixes the kind; ORing another kind over it would make
    // a code that means something else (a king "promotion" would read as en passant).
    if (code & MOVE_KIND_MASK) return Move(code);
    int man = board->squares[from];
    if ((man & PAWN_BITS) && to == board->ep_square)
        code |= MOVE_EN_PASSANT;
    else if (board->chess960) {
        // Fischer Random castling is written as the king taking its own rook.
        if ((man & KING_BIT) && board->squares[to] == (ROOK_BIT | (man & (WHITE_BIT | BLACK_BIT))))
            code |= MOVE_CASTLE;
    } else if ((man & KING_BIT) && (to - from == 2 || to - from == -2)) {
        code |= MOVE_CASTLE;
    }
    return Move(code);
}
