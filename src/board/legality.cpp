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

namespace {

// Bit counts per byte (each 0..8), to be summed over many sets before one horizontal add.
inline uint64_t byte_counts(uint64_t b) {
    b -= (b >> 1) & 0x5555555555555555ull;
    b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
    return (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}
// The sum of the eight bytes (each 0..255), through 16-bit lanes so that it cannot wrap.
inline int byte_sum(uint64_t bytes) {
    bytes = (bytes & 0x00FF00FF00FF00FFull) + ((bytes >> 8) & 0x00FF00FF00FF00FFull);
    return int((bytes * 0x0001000100010001ull) >> 48);
}

// The squares a slider on index64 `origin` reaches along direction `d`, the first man included.
inline uint64_t ray_reach(uint64_t occupied, int d, int origin) {
    return ray_tables.mask[d][origin] & ~ray_tables.mask[d][ray_first(occupied, d, origin)];
}

}  // namespace

int count_legal_moves(const Board* b) {
    CheckInfo info;
    if (board_checkers(b, &info)) {
        MoveList list;
        generate_evasions(&list, b, &info, true, false);
        return list.count;
    }
    const int* sq = b->squares;
    const int us = b->turn, them = us ^ 1;
    const int king = b->pieces[us][0];
    const int king_index = index_from_square[king];
    const uint64_t occupied = b->occupied;
    const uint64_t free_or_enemy = ~b->men[us];
    const uint64_t enemy = b->men[them];

    // A pinned man keeps to the ray from the king through it.
    int pinned[16];
    const int pin_count = board_line_blockers(b, them, king, pinned);
    uint64_t pinned_set = 0;
    for (int i = 0; i < pin_count; i++) pinned_set |= square_bit(pinned[i]);
    auto pin_ray = [&](int from) {
        return ray_tables.mask[ray_tables.direction[line_step[from - king + DELTA_BIAS] + 17]][king_index];
    };

    int count = 0;
    for (uint64_t to = step_attacks.king[king_index] & free_or_enemy; to; to &= to - 1)
        count += !square_attacked(b, square_from_index[bit_first(to)], them);

    // At most 15 men besides the king, at most 8 squares per byte: the byte sums stay below 256.
    uint64_t piece_bytes = 0;
    const int* pl = b->pieces[us] + 1;
    for (int from = *pl; from; from = *++pl) {
        const int man = sq[from];
        const int origin = index_from_square[from];
        uint64_t reach;
        if ((man & QUEEN_BITS) == QUEEN_BITS) {
            reach = ray_reach(occupied, 0, origin) | ray_reach(occupied, 1, origin) |
                    ray_reach(occupied, 2, origin) | ray_reach(occupied, 3, origin) |
                    ray_reach(occupied, 4, origin) | ray_reach(occupied, 5, origin) |
                    ray_reach(occupied, 6, origin) | ray_reach(occupied, 7, origin);
        } else if (man & BISHOP_BIT) {
            reach = ray_reach(occupied, 0, origin) | ray_reach(occupied, 2, origin) |
                    ray_reach(occupied, 5, origin) | ray_reach(occupied, 7, origin);
        } else if (man & ROOK_BIT) {
            reach = ray_reach(occupied, 1, origin) | ray_reach(occupied, 3, origin) |
                    ray_reach(occupied, 4, origin) | ray_reach(occupied, 6, origin);
        } else {
            reach = step_attacks.knight[origin];
        }
        reach &= free_or_enemy;
        // A knight's squares are never on a line through its own: a pinned knight keeps none.
        if ((pinned_set >> origin) & 1) reach &= pin_ray(from);
        piece_bytes += byte_counts(reach);
    }
    count += byte_sum(piece_bytes);

    // Pawns: pinned ones one by one, the others as a set.
    const int fwd = pawn_forward[us];
    uint64_t pawns = 0;
    for (const int* pp = b->pawns[us]; *pp; pp++) pawns |= square_bit(*pp);
    for (uint64_t pinned_pawns = pawns & pinned_set; pinned_pawns; pinned_pawns &= pinned_pawns - 1) {
        const int origin = bit_first(pinned_pawns);
        const int from = square_from_index[origin];
        const int t = from + fwd;
        uint64_t reach = step_attacks.pawn[us][origin] & enemy;
        if (sq[t] == EMPTY) {
            reach |= square_bit(t);
            if (relative_rank(us, from) == 1 && sq[t + fwd] == EMPTY) reach |= square_bit(t + fwd);
        }
        reach &= pin_ray(from);
        // Every move to the last rank is four promotions.
        count += bit_count(reach) << (promotion_rank[t] ? 2 : 0);
    }
    pawns &= ~pinned_set;
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    constexpr uint64_t RANK_3 = 0xFFull << 16, RANK_6 = 0xFFull << 40;
    constexpr uint64_t LAST_RANKS = 0xFF000000000000FFull;
    const uint64_t empty = ~occupied;
    uint64_t push, double_push, west, east;
    if (us == WHITE) {
        push = (pawns << 8) & empty;
        double_push = ((push & RANK_3) << 8) & empty;
        west = ((pawns & ~FILE_A) << 7) & enemy;
        east = ((pawns & ~FILE_H) << 9) & enemy;
    } else {
        push = (pawns >> 8) & empty;
        double_push = ((push & RANK_6) >> 8) & empty;
        west = ((pawns & ~FILE_A) >> 9) & enemy;
        east = ((pawns & ~FILE_H) >> 7) & enemy;
    }
    const uint64_t promotions = byte_counts(push & LAST_RANKS) + byte_counts(west & LAST_RANKS) +
                                byte_counts(east & LAST_RANKS);
    count += byte_sum(byte_counts(push) + byte_counts(double_push) + byte_counts(west) + byte_counts(east) +
                      3 * promotions);

    // En passant and castling: few, and tested as the list tests them.
    MoveList special;
    special.count = 0;
    if (b->ep_square) generate_en_passant(&special, b, b->ep_square);
    generate_castling(&special, b);
    for (int i = 0; i < special.count; i++) count += move_legal_test(b, special.moves[i]);
    return count;
}

bool board_is_mated(const Board* b) {
    CheckInfo info;
    if (!board_checkers(b, &info)) return false;
    MoveList scratch;
    return generate_evasions(&scratch, b, &info, true, true) == 0;
}
