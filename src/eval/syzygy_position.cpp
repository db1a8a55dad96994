// The prober's own small position: bitboards by colour and type, the moves of a few men
// and their legality. The probes look through captures and one ply of quiet moves on it
// without touching the engine's board.
#include <array>
#include <cstring>

#include "board/board.h"
#include "eval/syzygy_internal.h"

namespace {

// Lists, plays and tests moves on bitboards, with squares numbered 8 * rank + file, so a1 is 0 and
// h8 is 63. tb_generate lists moves without regard to check; tb_make copies the position, plays
// one move on the copy and reports whether it was legal. The bitboards and the piece array
// describe the same men, so take and tb_position_put change them together. Attack sets come from
// tables computed at compile time.
constexpr uint64_t bit(int square) { return uint64_t(1) << square; }

// Directions: east, north, north-east, north-west run to higher squares, the rest lower.
constexpr int DIR_FILE[8] = {1, 0, 1, -1, -1, 0, -1, 1};
constexpr int DIR_RANK[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Pawn sets hold capture squares only, colour 0 moving up the board. Each ray runs to the edge of
// an empty board and leaves out its starting square.
struct Attacks {
    uint64_t knight[64], king[64], pawn[2][64];
    uint64_t ray[8][64];
};

constexpr Attacks attacks_build() {
    Attacks a{};
    constexpr int knight_f[8] = {1, 2, 2, 1, -1, -2, -2, -1};
    constexpr int knight_r[8] = {2, 1, -1, -2, -2, -1, 1, 2};
    for (int s = 0; s < 64; s++) {
        const int f = s % 8, r = s / 8;
        // File and rank are tested apart so that no step wraps round the edge: one east of h4 (31)
        // would otherwise be a5 (32).
        auto on = [](int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; };
        for (int k = 0; k < 8; k++) {
            if (on(f + knight_f[k], r + knight_r[k])) a.knight[s] |= bit(8 * (r + knight_r[k]) + f + knight_f[k]);
            if (on(f + DIR_FILE[k], r + DIR_RANK[k])) a.king[s] |= bit(8 * (r + DIR_RANK[k]) + f + DIR_FILE[k]);
            for (int step = 1; on(f + step * DIR_FILE[k], r + step * DIR_RANK[k]); step++)
                a.ray[k][s] |= bit(8 * (r + step * DIR_RANK[k]) + f + step * DIR_FILE[k]);
        }
        for (int df = -1; df <= 1; df += 2) {
            if (on(f + df, r + 1)) a.pawn[0][s] |= bit(8 * (r + 1) + f + df);
            if (on(f + df, r - 1)) a.pawn[1][s] |= bit(8 * (r - 1) + f + df);
        }
    }
    return a;
}
constexpr Attacks attacks = attacks_build();

inline uint64_t ray(int d, int square, uint64_t occupied) {
    const uint64_t r = attacks.ray[d][square];
    const uint64_t blockers = r & occupied;
    if (blockers == 0) return r;
    // The nearest blocker is the lowest bit on a rising ray and the highest on a falling one; XOR
    // with the ray from there removes what lies behind it. From a1 eastward with a man on d1,
    // squares 1-7 lose 4-7 and keep 1-3. The blocker stays in whatever its colour, so callers mask
    // out their own men.
    return r ^ attacks.ray[d][d < 4 ? bit_first(blockers) : bit_last(blockers)];
}
inline uint64_t rook_attacks(int square, uint64_t occupied) {
    return ray(0, square, occupied) | ray(1, square, occupied) | ray(4, square, occupied) | ray(5, square, occupied);
}
inline uint64_t bishop_attacks(int square, uint64_t occupied) {
    return ray(2, square, occupied) | ray(3, square, occupied) | ray(6, square, occupied) | ray(7, square, occupied);
}

bool attacked(const TbPosition* pos, int square, int by) {
    const uint64_t them = pos->by_colour[by];
    const uint64_t occupied = pos->by_colour[0] | pos->by_colour[1];
    if (attacks.knight[square] & them & pos->by_type[TB_KNIGHT]) return true;
    if (attacks.king[square] & them & pos->by_type[TB_KING]) return true;
    // Looked up backwards: a pawn of the other colour on this square would hit just the squares
    // from which a pawn of `by` hits it. For d5 (35) attacked by White these are c4 (26) and e4
    // (28).
    if (attacks.pawn[by ^ 1][square] & them & pos->by_type[TB_PAWN]) return true;
    const uint64_t straight = them & (pos->by_type[TB_ROOK] | pos->by_type[TB_QUEEN]);
    if (straight && (rook_attacks(square, occupied) & straight)) return true;
    const uint64_t diagonal = them & (pos->by_type[TB_BISHOP] | pos->by_type[TB_QUEEN]);
    return diagonal && (bishop_attacks(square, occupied) & diagonal);
}

void add(TbMoveList* list, int from, int to, uint8_t promotion, uint8_t flags) {
    if (list->count < TB_MOVES_MAX) list->moves[list->count++] = TbMove{uint8_t(from), uint8_t(to), promotion, flags};
}

void add_pawn(TbMoveList* list, int from, int to, uint8_t flags) {
    if (to >= 56 || to < 8) {
        // Relies on the type codes from knight to queen being consecutive.
        for (uint8_t type = TB_QUEEN; type >= TB_KNIGHT; type--) add(list, from, to, type, flags);
    } else {
        add(list, from, to, 0, flags);
    }
}

inline void take(TbPosition* pos, int square) {
    const uint8_t code = pos->piece[square];
    if (code == 0) return;
    pos->by_colour[code >> 3] &= ~bit(square);
    pos->by_type[code & 7] &= ~bit(square);
    pos->piece[square] = 0;
}

}  // namespace

void tb_position_clear(TbPosition* pos) {
    std::memset(pos, 0, sizeof *pos);
    // Zero would mean a1, so "no en passant" needs a value off the board.
    pos->ep = -1;
}

// Only sets bits: a man already on the square must be taken off first, or its bits would stay
// behind.
void tb_position_put(TbPosition* pos, int square, uint8_t code) {
    pos->piece[square] = code;
    pos->by_colour[code >> 3] |= bit(square);
    pos->by_type[code & 7] |= bit(square);
}

// What one man adds to the material code, by piece code (kings and empty add nothing).
constexpr std::array<uint32_t, 16> material_step = [] {
    std::array<uint32_t, 16> step{};
    for (int type = TB_PAWN; type <= TB_QUEEN; type++) {
        // Three bits count each type, White's from bit 0 and Black's from bit 16, the same layout
        // as the keys of tb_table_describe. Two white knights add 2 << 3 = 16.
        step[size_t(type)] = uint32_t(1) << (3 * (type - 1));
        step[size_t(TB_BLACK | type)] = uint32_t(1) << (16 + 3 * (type - 1));
    }
    return step;
}();

uint32_t tb_material(const TbPosition* pos) {
    uint32_t key = 0;
    for (uint64_t rest = pos->by_colour[0] | pos->by_colour[1]; rest != 0; rest &= rest - 1)
        key += material_step[pos->piece[bit_first(rest)]];
    return key;
}

bool tb_in_check(const TbPosition* pos) {
    const uint64_t king = pos->by_colour[pos->turn] & pos->by_type[TB_KING];
    return king != 0 && attacked(pos, bit_first(king), pos->turn ^ 1);
}

// The moves may leave the king in check, and castling is not among them. With captures_only,
// promotions by a plain push are left out but en passant is still listed.
void tb_generate(const TbPosition* pos, TbMoveList* list, bool captures_only) {
    list->count = 0;
    const int us = pos->turn;
    const uint64_t own = pos->by_colour[us], theirs = pos->by_colour[us ^ 1];
    const uint64_t occupied = own | theirs;
    const uint64_t targets = captures_only ? theirs : ~own;
    for (uint64_t rest = own; rest != 0; rest &= rest - 1) {
        const int from = bit_first(rest);
        const int type = pos->piece[from] & 7;
        uint64_t to_set = 0;
        switch (type) {
            case TB_PAWN: {
                const int forward = us == 0 ? 8 : -8;
                const int one = from + forward;
                if (!captures_only && one >= 0 && one < 64 && !(occupied & bit(one))) {
                    add_pawn(list, from, one, TB_MOVE_PAWN);
                    const int start_rank = us == 0 ? 1 : 6;
                    const int two = one + forward;
                    // Nested in the single step, so a pawn cannot jump over a man.
                    if (from / 8 == start_rank && !(occupied & bit(two)))
                        add(list, from, two, 0, TB_MOVE_PAWN | TB_MOVE_DOUBLE);
                }
                for (uint64_t hits = attacks.pawn[us][from] & theirs; hits != 0; hits &= hits - 1)
                    add_pawn(list, from, bit_first(hits), TB_MOVE_PAWN | TB_MOVE_CAPTURE);
                if (pos->ep >= 0 && (attacks.pawn[us][from] & bit(pos->ep)))
                    add(list, from, pos->ep, 0, TB_MOVE_PAWN | TB_MOVE_CAPTURE | TB_MOVE_EP);
                continue;
            }
            case TB_KNIGHT: to_set = attacks.knight[from]; break;
            case TB_BISHOP: to_set = bishop_attacks(from, occupied); break;
            case TB_ROOK: to_set = rook_attacks(from, occupied); break;
            case TB_QUEEN: to_set = rook_attacks(from, occupied) | bishop_attacks(from, occupied); break;
            default: to_set = attacks.king[from]; break;
        }
        for (uint64_t hits = to_set & targets; hits != 0; hits &= hits - 1) {
            const int to = bit_first(hits);
            add(list, from, to, 0, (theirs & bit(to)) ? TB_MOVE_CAPTURE : 0);
        }
    }
}

// `after` must be a different object from `pos`, which is still read once `after` has changed. It
// is filled in even when the result is false.
bool tb_make(const TbPosition* pos, TbMove move, TbPosition* after) {
    *after = *pos;
    const uint8_t code = pos->piece[move.from];
    take(after, move.to);
    // The captured pawn stands behind the target square: White taking on d6 (43) removes the man
    // on d5 (35).
    if (move.flags & TB_MOVE_EP) take(after, pos->turn == 0 ? move.to - 8 : move.to + 8);
    take(after, move.from);
    tb_position_put(after, move.to, move.promotion ? uint8_t((code & TB_BLACK) | move.promotion) : code);
    // The square passed over: e2-e4 gives (12 + 28) / 2 = 20, which is e3. It is set even if no
    // enemy pawn could capture there.
    after->ep = (move.flags & TB_MOVE_DOUBLE) ? int8_t((move.from + move.to) / 2) : int8_t(-1);
    after->zeroed = (move.flags & (TB_MOVE_CAPTURE | TB_MOVE_PAWN)) != 0;
    after->turn = pos->turn ^ 1;
    const uint64_t king = after->by_colour[pos->turn] & after->by_type[TB_KING];
    // after->turn is already the opponent, so this asks whether the mover's king could be taken. A
    // side without a king has no legal move.
    return king != 0 && !attacked(after, bit_first(king), after->turn);
}

// False means mate or stalemate; tb_in_check tells them apart.
bool tb_has_legal_move(const TbPosition* pos) {
    TbMoveList list;
    tb_generate(pos, &list, false);
    TbPosition after;
    for (int i = 0; i < list.count; i++)
        if (tb_make(pos, list.moves[i], &after)) return true;
    return false;
}
