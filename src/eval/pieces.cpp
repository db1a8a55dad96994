// Piece activity: mobility, closeness to the enemy king, knight outposts, bishops
// against own pawns on their colour, rook files and the seventh rank; and, in the same
// pass over the pieces, the pieces that bear on the squares next to the enemy king.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"

namespace {

struct MobilityTables {
    int knight[9];
    int bishop[14];
    int rook_opening[15];
    int rook_endgame[15];
    int queen_opening[28];
    int queen_endgame[28];
};

constexpr MobilityTables make_mobility_tables() {
    MobilityTables t{};
    for (int n = 0; n <= 8; n++) t.knight[n] = 4 * (n - 4);
    for (int n = 0; n <= 13; n++) t.bishop[n] = 5 * (n - 6);
    for (int n = 0; n <= 14; n++) {
        t.rook_opening[n] = 2 * (n - 7);
        t.rook_endgame[n] = 4 * (n - 7);
    }
    // The queen's table stops at 26 squares: full mobility of 27 scores nothing.
    for (int n = 0; n <= 26; n++) {
        t.queen_opening[n] = n - 13;
        t.queen_endgame[n] = 2 * (n - 13);
    }
    return t;
}
constexpr MobilityTables mobility = make_mobility_tables();

// White's view by index64; black reads it mirrored by rank.
constexpr int knight_outpost[64] = {
    0, 0, 0, 0,  0,  0, 0, 0,  // rank 1
    0, 0, 0, 0,  0,  0, 0, 0,
    0, 0, 0, 0,  0,  0, 0, 0,
    0, 2, 5, 10, 10, 5, 2, 0,  // rank 4
    0, 2, 5, 10, 10, 5, 2, 0,  // rank 5
    0, 0, 4, 5,  5,  4, 0, 0,  // rank 6
    0, 0, 0, 0,  0,  0, 0, 0,
    0, 0, 0, 0,  0,  0, 0, 0,
};

// knight_outpost by colour and frame square.
constexpr std::array<std::array<int8_t, 256>, 2> make_outposts() {
    std::array<std::array<int8_t, 256>, 2> t{};
    for (int i = 0; i < 64; i++) {
        t[WHITE][index_to_square(i)] = int8_t(knight_outpost[i]);
        t[BLACK][index_to_square(i)] = int8_t(knight_outpost[i ^ 56]);
    }
    return t;
}
constexpr std::array<std::array<int8_t, 256>, 2> outpost_by_square = make_outposts();

// By square difference + DELTA_BIAS: file distance plus rank distance.
constexpr std::array<int8_t, DELTA_TABLE_SIZE> make_manhattan() {
    std::array<int8_t, DELTA_TABLE_SIZE> t{};
    for (int df = -7; df <= 7; df++)
        for (int dr = -7; dr <= 7; dr++)
            t[16 * dr + df + DELTA_BIAS] = int8_t((df < 0 ? -df : df) + (dr < 0 ? -dr : dr));
    return t;
}
constexpr std::array<int8_t, DELTA_TABLE_SIZE> manhattan = make_manhattan();

// Slider mobility by lines: the men on one rank, file or diagonal through the slider
// folded into 8 bits (one per square along the line), so that tables give what the slider
// reaches there: the free squares and the first man each way, unless that man is its own.
struct LineTables {
    uint8_t reach[8][256];  // [position on the line][men on the line]: the squares reached
    uint8_t count[256];     // bits set
    uint64_t diagonal[64];       // by index64: the a1-h8 diagonal through the square
    uint64_t anti_diagonal[64];  // the h1-a8 one
    // By index64: the files that the diagonal (anti-diagonal) misses, folded. They stand for
    // the board's edge: an own man at each, which stops the slider and does not count.
    uint8_t diagonal_edge[64];
    uint8_t anti_diagonal_edge[64];
};

constexpr LineTables make_line_tables() {
    LineTables t{};
    for (int p = 0; p < 8; p++)
        for (int men = 0; men < 256; men++) {
            int reach = 0;
            for (int step = -1; step <= 1; step += 2)
                for (int q = p + step; q >= 0 && q < 8; q += step) {
                    reach |= 1 << q;
                    if (men & (1 << q)) break;
                }
            t.reach[p][men] = uint8_t(reach);
        }
    for (int m = 0; m < 256; m++) t.count[m] = uint8_t(std::popcount(unsigned(m)));
    for (int i = 0; i < 64; i++)
        for (int j = 0; j < 64; j++) {
            if ((j & 7) - (j >> 3) == (i & 7) - (i >> 3)) t.diagonal[i] |= uint64_t(1) << j;
            if ((j & 7) + (j >> 3) == (i & 7) + (i >> 3)) t.anti_diagonal[i] |= uint64_t(1) << j;
        }
    for (int i = 0; i < 64; i++) {
        unsigned on = 0, on_anti = 0;
        for (int j = 0; j < 64; j++) {
            if (t.diagonal[i] >> j & 1) on |= 1u << (j & 7);
            if (t.anti_diagonal[i] >> j & 1) on_anti |= 1u << (j & 7);
        }
        t.diagonal_edge[i] = uint8_t(~on & 255);
        t.anti_diagonal_edge[i] = uint8_t(~on_anti & 255);
    }
    return t;
}
constexpr LineTables lines = make_line_tables();

// Folding: a diagonal holds one square per file, so the multiplication gathers its men
// into the top byte by file, without carries; a file's men land there by rank, reversed.
// The 32-bit builds fold each half of the board with 32-bit multiplications instead.
constexpr bool FOLD_IN_HALVES = sizeof(void*) < 8;

inline unsigned rank_men(uint64_t men, int from) {
    if constexpr (FOLD_IN_HALVES) {
        const uint32_t half = (from & 32) ? uint32_t(men >> 32) : uint32_t(men);
        return (half >> (from & 24)) & 255;
    }
    return unsigned(men >> (from & 56)) & 255;
}
inline unsigned file_men(uint64_t men, int from) {
    if constexpr (FOLD_IN_HALVES) {
        const uint32_t low = (uint32_t(men) >> (from & 7)) & 0x01010101u;
        const uint32_t high = (uint32_t(men >> 32) >> (from & 7)) & 0x01010101u;
        return ((low * 0x80402010u) >> 24) | ((high * 0x08040201u) >> 24);
    }
    return unsigned((((men >> (from & 7)) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}
inline unsigned diagonal_men(uint64_t men, uint64_t line) {
    if constexpr (FOLD_IN_HALVES) {
        const uint64_t on = men & line;
        return ((uint32_t(on) * 0x01010101u) >> 24) | ((uint32_t(on >> 32) * 0x01010101u) >> 24);
    }
    return unsigned(((men & line) * 0x0101010101010101ull) >> 56);
}

inline int line_mobility(unsigned men, unsigned own, int position) {
    return lines.count[lines.reach[position][men] & ~own & 255];
}

inline int bishop_mobility(const Board* b, uint64_t own, int from) {
    const uint64_t d = lines.diagonal[from];
    const uint64_t a = lines.anti_diagonal[from];
    const unsigned d_edge = lines.diagonal_edge[from];
    const unsigned a_edge = lines.anti_diagonal_edge[from];
    return line_mobility(diagonal_men(b->occupied, d) | d_edge, diagonal_men(own, d) | d_edge, from & 7) +
           line_mobility(diagonal_men(b->occupied, a) | a_edge, diagonal_men(own, a) | a_edge, from & 7);
}

inline int rook_mobility(const Board* b, uint64_t own, int from) {
    return line_mobility(rank_men(b->occupied, from), rank_men(own, from), from & 7) +
           line_mobility(file_men(b->occupied, from), file_men(own, from), 7 - (from >> 3));
}

inline int knight_mobility(const int* s, const uint8_t* target, int sq) {
    return target[s[sq - 33]] + target[s[sq - 31]] + target[s[sq - 18]] + target[s[sq - 14]] +
           target[s[sq + 14]] + target[s[sq + 18]] + target[s[sq + 31]] + target[s[sq + 33]];
}

// Does the man of approach kind `kind` on `sq` bear on a square next to the king on `king`?
// Each kind is tried on at most two such squares by its offset from the king. A slider
// needs a free path; the target square itself may be occupied. Seen from the target, the
// slider is then the first man on the way back.
inline bool approaches_king(const Board* b, int kind, int sq, int king) {
    const int* offsets = king_approach[kind][king - sq + DELTA_BIAS];
    for (int j = 0; offsets[j]; j++) {
        const int target = sq + offsets[j];
        if (!square_on_board(target)) continue;
        if (kind == 0) return true;
        const int step = line_step[offsets[j] + DELTA_BIAS];
        const int back = ray_tables.direction[17 - step];
        if (ray_first(b->occupied, back, index_from_square[target]) == index_from_square[sq]) return true;
    }
    return false;
}

// [approach kind][king index64]: the squares from which a man of that kind has a square
// next to the king to try (approaches_king), built by eval_pieces_tables_build. A knight
// there is an attacker; a slider still needs its free path.
uint64_t approach_near[4][64];

inline bool near_king(int kind, int king64, int from64) { return (approach_near[kind][king64] >> from64) & 1; }

inline int attack_penalty_of(int attackers, int units) {
    if (attackers > 15) attackers = 15;
    return -(units * king_attack_weight * attack_scale[attackers] / 256);
}

}  // namespace

void eval_pieces_tables_build() {
    for (int kind = 0; kind < 4; kind++)
        for (int k = 0; k < 64; k++) {
            const int king = square_from_index[k];
            uint64_t near = 0;
            for (int i = 0; i < 64; i++) {
                const int sq = square_from_index[i];
                const int* offsets = king_approach[kind][king - sq + DELTA_BIAS];
                for (int j = 0; offsets[j]; j++)
                    if (square_on_board(sq + offsets[j])) near |= uint64_t(1) << i;
            }
            approach_near[kind][k] = near;
        }
}

int king_attack_penalty(const Board* b, int c) {
    const int o = c ^ 1;
    const int king = b->pieces[c][0];
    int attackers = 0;
    int units = 0;
    for (int i = 1; b->pieces[o][i]; i++) {
        const int sq = b->pieces[o][i];
        const int code = b->squares[sq];
        const int kind = approach_kind[code];
        if (kind >= 0 && approaches_king(b, kind, sq, king)) {
            attackers++;
            units += attacker_units[code];
        }
    }
    return attack_penalty_of(attackers, units);
}

void eval_pieces(const Board* b, const MaterialFacts* m, const PawnFacts* p, int* opening,
                 int* endgame, int* attack_penalty) {
    int op[2] = {0, 0};
    int eg[2] = {0, 0};
    for (int c = 0; c < 2; c++) {
        const int o = c ^ 1;
        int op_c = 0;
        int eg_c = 0;
        const uint8_t* target = mobility_target[c];
        const uint64_t own = b->men[c];
        const int enemy_king = b->pieces[o][0];
        const int enemy_king64 = index_from_square[enemy_king];
        const int own_pawn = pawn_of_colour[c];
        const int behind = -pawn_forward[c];
        const int king_col = square_column(enemy_king);
        const bool on_seventh_target =
            p->second_rank[o] || relative_rank(c, enemy_king) == 7;
        // Only an exposed king pays for the attack.
        const bool count_attack = attack_penalty != nullptr && (m->side_flags[o] & SIDE_KING_EXPOSED);
        int attackers = 0;
        int units = 0;
        for (int i = 1; b->pieces[c][i]; i++) {
            const int sq = b->pieces[c][i];
            const int code = b->squares[sq];
            const int col = square_column(sq);
            const int md = manhattan[sq - enemy_king + DELTA_BIAS];
            switch (code & PIECE_TYPE_MASK) {
            case KNIGHT_BIT: {
                if (count_attack && near_king(0, enemy_king64, index_from_square[sq])) {
                    attackers++;
                    units += attacker_units[code];
                }
                const int n = knight_mobility(b->squares, target, sq);
                const int v = mobility.knight[n] + 3 * (8 - md);
                op_c += v;
                eg_c += v;
                if (const int outpost = outpost_by_square[c][sq]) {
                    if (b->squares[sq + behind - 1] == own_pawn) op_c += outpost;
                    if (b->squares[sq + behind + 1] == own_pawn) op_c += outpost;
                }
                break;
            }
            case BISHOP_BIT: {
                if (count_attack && near_king(1, enemy_king64, index_from_square[sq]) &&
                    approaches_king(b, 1, sq, enemy_king)) {
                    attackers++;
                    units += attacker_units[code];
                }
                const int n = bishop_mobility(b, own, index_from_square[sq]);
                op_c += mobility.bishop[n] + 2 * (8 - md);
                eg_c += mobility.bishop[n] + (8 - md);
                const int k = square_colour(sq) == 0 ? p->dark_pawns[c]
                                              : b->kind_count[KIND_WP + c] - p->dark_pawns[c];
                op_c += 9 - 3 * k;
                eg_c += 12 - 4 * k;
                break;
            }
            case ROOK_BIT: {
                if (count_attack && near_king(2, enemy_king64, index_from_square[sq]) &&
                    approaches_king(b, 2, sq, enemy_king)) {
                    attackers++;
                    units += attacker_units[code];
                }
                const int n = rook_mobility(b, own, index_from_square[sq]);
                op_c += mobility.rook_opening[n] + 2 * (8 - md);
                eg_c += mobility.rook_endgame[n] + (8 - md);
                if (b->pawn_files[c][col]) {
                    op_c -= 10;
                    eg_c -= 10;
                } else {
                    if (!b->pawn_files[o][col]) {
                        op_c += 10;
                        eg_c += 10;
                    } else if (p->weak_files[o] & (1 << (col - 4))) {
                        op_c += 8;
                        eg_c += 8;
                    }
                    if (m->side_flags[o] & SIDE_KING_EXPOSED) {
                        if (king_col == col)
                            op_c += 20;
                        else if (king_col == col - 1 || king_col == col + 1)
                            op_c += 10;
                    }
                }
                if (on_seventh_target && relative_rank(c, sq) == 6) {
                    op_c += 20;
                    eg_c += 40;
                }
                break;
            }
            case QUEEN_BITS: {
                if (count_attack && near_king(3, enemy_king64, index_from_square[sq]) &&
                    approaches_king(b, 3, sq, enemy_king)) {
                    attackers++;
                    units += attacker_units[code];
                }
                const int from = index_from_square[sq];
                const int n = bishop_mobility(b, own, from) + rook_mobility(b, own, from);
                op_c += mobility.queen_opening[n] + 2 * (8 - md);
                eg_c += mobility.queen_endgame[n] + 4 * (8 - md);
                if (on_seventh_target && relative_rank(c, sq) == 6) {
                    op_c += 10;
                    eg_c += 20;
                }
                break;
            }
            default:
                break;
            }
        }
        if (attack_penalty != nullptr) attack_penalty[o] = count_attack ? attack_penalty_of(attackers, units) : 0;
        op[c] = op_c;
        eg[c] = eg_c;
    }
    *opening += (op[WHITE] - op[BLACK]) * piece_activity_weight / 256;
    *endgame += (eg[WHITE] - eg[BLACK]) * piece_activity_weight / 256;
}
