// Position keys: the Polyglot book key, plus pawn and material keys from the same numbers.
#include "board/board.h"

// XORs the features of a position into one 64-bit number, so that a feature can later be removed
// by XORing it again. castle_keys_init combines the four castling numbers for each set of rights
// and must run before board_key, which reads that table while building the key from the man lists.
uint64_t castle_key_by_rights[16];

void castle_keys_init() {
    for (int r = 0; r < 16; r++) {
        uint64_t k = 0;
        for (int bit = 0; bit < 4; bit++)
            if (r & (1 << bit)) k ^= polyglot_randoms[KEY_CASTLE + bit];
        castle_key_by_rights[r] = k;
    }
}

uint64_t board_key(const Board* board) {
    uint64_t k = 0;
    for (int c = 0; c < 2; c++) {
        for (int i = 0; i < board->piece_count[c]; i++) {
            int sq = board->pieces[c][i];
            k ^= piece_key(piece_kind12[board->squares[sq]], index_from_square[sq]);
        }
        for (int i = 0; i < board->pawn_count[c]; i++) {
            int sq = board->pawns[c][i];
            k ^= piece_key(piece_kind12[board->squares[sq]], index_from_square[sq]);
        }
    }
    k ^= castle_key_by_rights[board->castle_rights & CASTLE_ALL];
    if (board->ep_square) k ^= ep_key(board->ep_square);
    if (board->turn == 0) k ^= polyglot_randoms[KEY_TURN];
    return k;
}
