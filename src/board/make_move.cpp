// Playing and taking back moves with every derived field kept exact.
#include <cstring>

#include "board/board.h"

// Plays moves on the board in place and takes them back in reverse order. make_move copies two
// blocks of fields aside, then changes squares, bit sets, lists, counts, sums and keys by the
// difference the move makes. unmake_move puts the men and counts back step by step and then copies
// the saved blocks over the rest. Both ask castle_squares for the four squares of a castling move
// and share the list and square helpers. The null-move pair only passes the turn and saves its few
// fields singly.
CastleSquares castle_squares(const Board* b, Move move) {
    CastleSquares c;
    c.king_from = move_from_square(move);
    const int to = move_to_square(move);
    if (b->chess960) {
        // King and rook end where they would in standard chess, on the king's first rank.
        const int rank_shift = (c.king_from & 0xF0) - (SQ_A1 & 0xF0);
        const bool king_side = to > c.king_from;
        c.rook_from = to;
        // Ranks lie 16 apart: the shift is 0 for a king on the first rank and 7 * 16 = 112 for one
        // on the eighth, which turns SQ_G1 into SQ_G8.
        c.king_to = (king_side ? SQ_G1 : SQ_C1) + rank_shift;
        c.rook_to = (king_side ? SQ_F1 : SQ_D1) + rank_shift;
        return c;
    }
    c.king_to = to;
    switch (to) {
        case SQ_G1: c.rook_from = SQ_H1, c.rook_to = SQ_F1; break;
        case SQ_C1: c.rook_from = SQ_A1, c.rook_to = SQ_D1; break;
        case SQ_G8: c.rook_from = SQ_H8, c.rook_to = SQ_F8; break;
        default: c.rook_from = SQ_A8, c.rook_to = SQ_D8; break;
    }
    return c;
}

namespace {

// One bit for each rank as the colour sees it, so two pawns on one file keep separate bits and one
// can leave without clearing the other. A pawn on its starting rank has relative rank 1 and sets 1
// << 1 = 2.
inline int pawn_file_bit(int colour, int sq) { return 1 << relative_rank(colour, sq); }

// Entries after the removed one move down a place, so the list keeps its order.
inline void list_remove(Board* b, int* list, int& count, int sq) {
    // list_index gives the slot without a search. Removing the second of three entries moves the
    // third to slot 1, rewrites its index and leaves count at 2.
    int i = b->list_index[sq];
    for (; i < count - 1; i++) {
        list[i] = list[i + 1];
        b->list_index[list[i]] = i;
    }
    count--;
    // Lists are walked until a zero entry, so the end mark must follow the last man.
    list[count] = 0;
    b->list_index[sq] = -1;
}

// Opens slot `at` by moving later entries up from the end, so none is overwritten before it is
// copied. Given the slot saved by make_move this reverses list_remove; at == count appends.
inline void list_insert(Board* b, int* list, int& count, int at, int sq) {
    for (int i = count; i > at; i--) {
        list[i] = list[i - 1];
        b->list_index[list[i]] = i;
    }
    list[at] = sq;
    b->list_index[sq] = at;
    count++;
    list[count] = 0;
}

// Moves a man whose list slot stays where it is.
inline void slide_man(Board* b, int* list, int from, int to, int man) {
    b->squares[from] = EMPTY;
    b->squares[to] = man;
    const uint64_t from_bit = square_bit(from), to_bit = square_bit(to);
    b->occupied = (b->occupied & ~from_bit) | to_bit;
    // The colour comes from the man, not from the turn, which differs between playing and taking
    // back. `to` must already be empty: an enemy man's bit and list entry there would otherwise
    // stay behind.
    uint64_t& own = b->men[(man & BLACK_BIT) ? BLACK : WHITE];
    own = (own & ~from_bit) | to_bit;
    int i = b->list_index[from];
    b->list_index[from] = -1;
    b->list_index[to] = i;
    list[i] = to;
}

inline const PstValue& pst(int kind, int sq) { return piece_square_table.value[kind][index_from_square[sq]]; }

// King and rook change places together: either may land where the other stood, so both
// leave the board before either is set down again. The list slots stay.
inline void castle_men(Board* b, int us, int king_from, int king_to, int rook_from, int rook_to) {
    const int king = KING_BIT | colour_bit(us), rook = ROOK_BIT | colour_bit(us);
    // Both slots must be read before the two indices are reset to -1 below.
    const int king_slot = b->list_index[king_from], rook_slot = b->list_index[rook_from];
    b->squares[king_from] = b->squares[rook_from] = EMPTY;
    b->list_index[king_from] = b->list_index[rook_from] = -1;
    b->squares[king_to] = king;
    b->squares[rook_to] = rook;
    b->list_index[king_to] = king_slot;
    b->list_index[rook_to] = rook_slot;
    b->pieces[us][king_slot] = king_to;
    b->pieces[us][rook_slot] = rook_to;
    const uint64_t before = square_bit(king_from) | square_bit(rook_from);
    const uint64_t after = square_bit(king_to) | square_bit(rook_to);
    b->occupied = (b->occupied & ~before) | after;
    b->men[us] = (b->men[us] & ~before) | after;
}

}  // namespace

void make_move(Board* b, Move move, MoveUndo* u) {
    u->captured = 0;
    // Both copies are taken before the first change. They cover runs of neighbouring fields
    // starting at turn and at key, so the order of the fields in Board matters.
    memcpy(u->state, reinterpret_cast<const char*>(b) + offsetof(Board, turn), BOARD_STATE_BYTES);
    memcpy(u->keys, reinterpret_cast<const char*>(b) + offsetof(Board, key), BOARD_KEY_BYTES);

    int from = move_from_square(move), to = move_to_square(move);
    int man = b->squares[from];
    int us = b->turn, them = us ^ 1;

    b->key_history[b->history_count++] = b->key;
    b->turn = uint8_t(them);
    uint64_t key = b->key ^ polyglot_randoms[KEY_TURN];
    uint64_t pawn_key = b->pawn_key;
    uint64_t material_key = b->material_key;
    int opening = b->pst_opening, endgame = b->pst_endgame;

    int rights = b->castle_rights & b->castle_mask[from] & b->castle_mask[to];
    // The table is an XOR of single-right numbers, so the changed bits alone index the needed
    // correction. Going from rights 15 to 12 reads entry 15 ^ 12 = 3, which removes the numbers of
    // bits 0 and 1.
    key ^= castle_key_by_rights[rights ^ b->castle_rights];
    b->castle_rights = rights;

    if (b->ep_square) {
        key ^= ep_key(b->ep_square);
        b->ep_square = 0;
    }
    bool pawn = man & PAWN_BITS;
    if (pawn) {
        int enemy_pawn = pawn_of_colour[them];
        // The square is recorded only if an enemy pawn stands beside the landing square, so a
        // double step that no pawn can answer adds nothing to the key. A pin on that pawn is not
        // considered.
        if ((to - from == 32 || to - from == -32) &&
            (b->squares[to - 1] == enemy_pawn || b->squares[to + 1] == enemy_pawn)) {
            b->ep_square = (from + to) / 2;
            // The file alone decides this number, so `to` serves as well as ep_square, from which
            // the next move removes it.
            key ^= ep_key(to);
        }
        b->fifty = 0;
    } else {
        b->fifty++;
    }
    b->capture_square = 0;

    int kind = move_kind(move);
    // Must come before the capture step, which would take the own rook on `to` for a victim. No
    // pawn moves and no count changes, so the pawn and material keys on the board stay as they are
    // and the branch can return early.
    if (kind == MOVE_CASTLE) {
        // The Fischer Random code names the rook's square as the destination: no capture.
        const CastleSquares c = castle_squares(b, move);
        castle_men(b, us, c.king_from, c.king_to, c.rook_from, c.rook_to);
        const int kk = piece_kind12[man], rk = piece_kind12[ROOK_BIT | colour_bit(us)];
        opening += pst(kk, c.king_to).opening - pst(kk, c.king_from).opening +
                   pst(rk, c.rook_to).opening - pst(rk, c.rook_from).opening;
        endgame += pst(kk, c.king_to).endgame - pst(kk, c.king_from).endgame +
                   pst(rk, c.rook_to).endgame - pst(rk, c.rook_from).endgame;
        key ^= piece_key(kk, index_from_square[c.king_from]) ^ piece_key(kk, index_from_square[c.king_to]) ^
               piece_key(rk, index_from_square[c.rook_from]) ^ piece_key(rk, index_from_square[c.rook_to]);
        b->key = key;
        b->pst_opening = opening;
        b->pst_endgame = endgame;
        return;
    }
    // XOR with 16 moves one rank: from the sixth to the fifth when White captures, from the third
    // to the fourth when Black does.
    int victim_sq = kind == MOVE_EN_PASSANT ? to ^ 16 : to;
    int victim = b->squares[victim_sq];
    // The victim has to leave before the mover arrives, since list_remove resets list_index for
    // the square and would wipe the mover's slot.
    if (victim) {
        u->captured = 1;
        u->capture_at = victim_sq;
        u->captured_piece = victim;
        // The slot is kept so that taking back restores the list order, and with it the order of
        // generated moves.
        u->captured_index = b->list_index[victim_sq];
        b->squares[victim_sq] = EMPTY;
        b->occupied &= ~square_bit(victim_sq);
        b->men[them] &= ~square_bit(victim_sq);
        int vk = piece_kind12[victim];
        uint64_t vkey = piece_key(vk, index_from_square[victim_sq]);
        if (victim & PAWN_BITS) {
            list_remove(b, b->pawns[them], b->pawn_count[them], victim_sq);
            b->pawn_files[them][square_column(victim_sq)] &= ~pawn_file_bit(them, victim_sq);
            pawn_key ^= vkey;
        } else {
            list_remove(b, b->pieces[them], b->piece_count[them], victim_sq);
        }
        b->total_count--;
        b->kind_count[vk]--;
        b->material[them] -= piece_value[victim];
        opening -= pst(vk, victim_sq).opening;
        endgame -= pst(vk, victim_sq).endgame;
        key ^= vkey;
        // The material key holds one number per man of a kind, numbered from 0. The count is
        // already lowered, so taking the third man (3 to 2) removes the number at offset 2.
        material_key ^= polyglot_randoms[16 * vk + b->kind_count[vk]];
        b->capture_square = to;
        b->fifty = 0;
    }

    int mk = piece_kind12[man];
    if (kind == MOVE_PROMOTION) {
        u->mover_index = b->list_index[from];
        b->squares[from] = EMPTY;
        b->occupied = (b->occupied & ~square_bit(from)) | square_bit(to);
        b->men[us] = (b->men[us] & ~square_bit(from)) | square_bit(to);
        list_remove(b, b->pawns[us], b->pawn_count[us], from);
        b->pawn_files[us][square_column(from)] &= ~pawn_file_bit(us, from);
        uint64_t pkey = piece_key(mk, index_from_square[from]);
        b->kind_count[mk]--;
        b->material[us] -= 100;
        opening -= pst(mk, from).opening;
        endgame -= pst(mk, from).endgame;
        key ^= pkey;
        pawn_key ^= pkey;
        material_key ^= polyglot_randoms[16 * mk + b->kind_count[mk]];

        int piece = move_promotion_piece(move);
        int nk = piece_kind12[piece];
        int* list = b->pieces[us];
        // Walks back past men with a lower code, so the new piece lands behind equal and higher
        // ones. The king must keep slot 0, where the move generators look for it.
        int at = b->piece_count[us];
        while (at > 0 && b->squares[list[at - 1]] < piece) at--;
        list_insert(b, list, b->piece_count[us], at, to);
        b->squares[to] = piece;
        b->kind_count[nk]++;
        b->material[us] += piece_value[piece];
        opening += pst(nk, to).opening;
        endgame += pst(nk, to).endgame;
        key ^= piece_key(nk, index_from_square[to]);
        material_key ^= polyglot_randoms[16 * nk + b->kind_count[nk] - 1];
        b->capture_square = to;
    } else {
        if (pawn) {
            slide_man(b, b->pawns[us], from, to, man);
            int* files = b->pawn_files[us];
            files[square_column(from)] &= ~pawn_file_bit(us, from);
            files[square_column(to)] |= pawn_file_bit(us, to);
            uint64_t k2 = piece_key(mk, index_from_square[from]) ^ piece_key(mk, index_from_square[to]);
            key ^= k2;
            pawn_key ^= k2;
        } else {
            slide_man(b, b->pieces[us], from, to, man);
            key ^= piece_key(mk, index_from_square[from]) ^ piece_key(mk, index_from_square[to]);
        }
        opening += pst(mk, to).opening - pst(mk, from).opening;
        endgame += pst(mk, to).endgame - pst(mk, from).endgame;
    }

    b->key = key;
    b->pawn_key = pawn_key;
    b->material_key = material_key;
    b->pst_opening = opening;
    b->pst_endgame = endgame;
    BOARD_ASSERT_CONSISTENT(b);
}

void unmake_move(Board* b, Move move, const MoveUndo* u) {
    int from = move_from_square(move), to = move_to_square(move);
    // After castling this need not be the king, as a Fischer Random move names the rook's old
    // square; that branch does not use it.
    int man = b->squares[to];
    int them = b->turn, us = them ^ 1;
    int kind = move_kind(move);

    if (kind == MOVE_CASTLE) {
        const CastleSquares c = castle_squares(b, move);
        castle_men(b, us, c.king_to, c.king_from, c.rook_to, c.rook_from);
    } else if (kind == MOVE_PROMOTION) {
        b->squares[to] = EMPTY;
        b->occupied = (b->occupied & ~square_bit(to)) | square_bit(from);
        b->men[us] = (b->men[us] & ~square_bit(to)) | square_bit(from);
        list_remove(b, b->pieces[us], b->piece_count[us], to);
        b->kind_count[piece_kind12[man]]--;
        b->material[us] -= piece_value[man];
        int pawn = pawn_of_colour[us];
        b->squares[from] = pawn;
        list_insert(b, b->pawns[us], b->pawn_count[us], u->mover_index, from);
        b->pawn_files[us][square_column(from)] |= pawn_file_bit(us, from);
        b->kind_count[piece_kind12[pawn]]++;
        b->material[us] += 100;
    } else if (man & PAWN_BITS) {
        slide_man(b, b->pawns[us], to, from, man);
        int* files = b->pawn_files[us];
        files[square_column(to)] &= ~pawn_file_bit(us, to);
        files[square_column(from)] |= pawn_file_bit(us, from);
    } else {
        slide_man(b, b->pieces[us], to, from, man);
    }

    // The mover has already left, so on an ordinary capture this square is empty again and its
    // index is free for the victim.
    if (u->captured) {
        int sq = u->capture_at;
        int victim = u->captured_piece;
        b->squares[sq] = victim;
        b->occupied |= square_bit(sq);
        b->men[them] |= square_bit(sq);
        if (victim & PAWN_BITS) {
            list_insert(b, b->pawns[them], b->pawn_count[them], u->captured_index, sq);
            b->pawn_files[them][square_column(sq)] |= pawn_file_bit(them, sq);
        } else {
            list_insert(b, b->pieces[them], b->piece_count[them], u->captured_index, sq);
        }
        b->total_count++;
        b->kind_count[piece_kind12[victim]]++;
        b->material[them] += piece_value[victim];
    }

    // Turn, rights, clocks, history_count (one less again), piece-square sums and keys.
    memcpy(reinterpret_cast<char*>(b) + offsetof(Board, turn), u->state, BOARD_STATE_BYTES);
    memcpy(reinterpret_cast<char*>(b) + offsetof(Board, key), u->keys, BOARD_KEY_BYTES);
    BOARD_ASSERT_CONSISTENT(b);
}

// No man moves, so lists, bit sets, rights, sums and the pawn and material keys stay valid and
// only the fields saved here, plus the history, change.
void make_null_move(Board* b, NullUndo* u) {
    u->turn = b->turn;
    u->ep_square = b->ep_square;
    u->fifty = b->fifty;
    u->capture_square = b->capture_square;
    u->key = b->key;
    b->key_history[b->history_count++] = b->key;
    b->turn ^= 1;
    b->key ^= polyglot_randoms[KEY_TURN];
    if (b->ep_square) {
        b->key ^= ep_key(b->ep_square);
        b->ep_square = 0;
    }
    b->fifty = 0;
    b->capture_square = 0;
    BOARD_ASSERT_CONSISTENT(b);
}

void unmake_null_move(Board* b, const NullUndo* u) {
    // Lowered by hand, whereas unmake_move gets the count back with its saved state block.
    b->history_count--;
    b->turn = uint8_t(u->turn);
    b->ep_square = u->ep_square;
    b->fifty = u->fifty;
    b->capture_square = u->capture_square;
    b->key = u->key;
    BOARD_ASSERT_CONSISTENT(b);
}
