// Square and piece tables built once at start-up.
#include "board/board.h"

// Fills 256-entry lookup tables indexed directly by square number or piece code. Each init
// function first writes a default into every entry and then overwrites the valid ones, so any
// index from 0 to 255 gives a defined result. The square tables are filled by walking
// square_from_index, the piece tables by walking piece_of_kind12.
const int square_from_index[64] = {
#define ROW(r) index_to_square(8 * r + 0), index_to_square(8 * r + 1), index_to_square(8 * r + 2), \
               index_to_square(8 * r + 3), index_to_square(8 * r + 4), index_to_square(8 * r + 5), \
               index_to_square(8 * r + 6), index_to_square(8 * r + 7)
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7)
#undef ROW
};
int index_from_square[256];
uint8_t promotion_rank[256];

int piece_kind12[256];
int piece_type6[256];
const int* piece_deltas[256];
int piece_value[256];

PieceSquareTable piece_square_table;

namespace {
const int no_steps[1] = {0};
}  // namespace

void board_tables_init() {
    for (int sq = 0; sq < 256; sq++) {
        index_from_square[sq] = -1;
        promotion_rank[sq] = 0;
    }
    for (int i = 0; i < 64; i++) {
        int sq = square_from_index[i];
        index_from_square[sq] = i;
        if (i < 8 || i >= 56) promotion_rank[sq] = 1;
    }
}

void piece_tables_init() {
    for (int code = 0; code < 256; code++) {
        piece_kind12[code] = -1;
        piece_type6[code] = -1;
        piece_deltas[code] = no_steps;
    }
    for (int k = 0; k < 12; k++) {
        int code = piece_of_kind12[k];
        piece_kind12[code] = k;
        // Two neighbouring kinds share a type: 8 and 9 both give 4, the queen.
        piece_type6[code] = k / 2;
        // A queen code holds both the bishop and the rook bit, so it must be matched before either
        // single bit. Pawns match no branch and keep no_steps.
        if (code & KNIGHT_BIT)
            piece_deltas[code] = knight_steps;
        else if ((code & QUEEN_BITS) == QUEEN_BITS || (code & KING_BIT))
            piece_deltas[code] = queen_steps;
        else if (code & BISHOP_BIT)
            piece_deltas[code] = bishop_steps;
        else if (code & ROOK_BIT)
            piece_deltas[code] = rook_steps;
    }
}

void piece_value_init() {
    for (int code = 0; code < 256; code++) piece_value[code] = -1;
    // Empty and edge squares count as 0, which keeps them apart from the -1 of unused codes.
    piece_value[EMPTY] = 0;
    piece_value[EDGE] = 0;
    static const int values[6] = {100, 325, 325, 500, 1000, 10000};
    for (int k = 0; k < 12; k++) piece_value[piece_of_kind12[k]] = values[k / 2];
}
