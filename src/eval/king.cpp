// King safety: pawn shelter and storm (also as they would be after castling); the
// attacks on the squares next to the king are counted with the pieces (pieces.cpp).
#include <array>
#include <cstdint>

#include "board/board.h"
#include "eval/eval.h"

// By the number of attacking pieces: a lone attacker is no attack.
const int attack_scale[16] = {0, 0, 128, 192, 224, 240, 248, 252, 254, 255, 256, 256, 256, 256, 256, 256};

namespace {

constexpr int COLUMN_A = 4;
constexpr int COLUMN_B = 5;
constexpr int COLUMN_G = 10;
constexpr int COLUMN_H = 11;

// By a file's mask of own pawns (bit row - 4): 36 - d * d, with d = 11 - the
// lowest row holding a pawn (6 for a pawn on rank 2), 0 for an empty file.
constexpr std::array<int8_t, 256> make_shelter_by_mask() {
    std::array<int8_t, 256> t{};
    for (int m = 0; m < 256; m++) {
        int d = 0;
        for (int bit = 0; bit < 8; bit++)
            if (m & (1 << bit)) {
                d = 7 - bit;
                break;
            }
        t[m] = int8_t(36 - d * d);
    }
    return t;
}
constexpr std::array<int8_t, 256> shelter_by_mask = make_shelter_by_mask();

// By a file's mask of enemy pawns in their own rows: storm units of the front pawn,
// 1 on its rank 4, 3 on rank 5, 6 on rank 6.
constexpr std::array<int8_t, 256> make_storm_by_mask() {
    std::array<int8_t, 256> t{};
    for (int m = 1; m < 256; m++) {
        int top = 7;
        while (!(m & (1 << top))) top--;
        t[m] = top == 3 ? 1 : top == 4 ? 3 : top == 5 ? 6 : 0;
    }
    return t;
}
constexpr std::array<int8_t, 256> storm_by_mask = make_storm_by_mask();

inline int shelter_file(const Board* b, int c, int column, int row_mask) {
    return shelter_by_mask[b->pawn_files[c][column] & row_mask];
}

inline int storm_file(const Board* b, int c, int column) {
    return storm_by_mask[b->pawn_files[c ^ 1][column]] * pawn_storm_weight;
}

}  // namespace

int king_shelter_storm(const Board* b, int c, int king_column, int row_mask) {
    // The king's own file counts double: 72 - 2 d^2.
    int s = 2 * shelter_file(b, c, king_column, row_mask);
    if (king_column > COLUMN_A) s += shelter_file(b, c, king_column - 1, row_mask);
    if (king_column < COLUMN_H) s += shelter_file(b, c, king_column + 1, row_mask);
    if (s == 0) s = 11;
    s += storm_file(b, c, king_column);
    if (king_column > COLUMN_A) s += storm_file(b, c, king_column - 1);
    if (king_column < COLUMN_H) s += storm_file(b, c, king_column + 1);
    return s;
}

int king_shelter_penalty(const Board* b, int c) {
    const int king = b->pieces[c][0];
    const int king_row = 4 + relative_rank(c, king);
    const int t_now = king_shelter_storm(b, c, square_column(king), pawn_rows_at_or_above[king_row]);
    int best = t_now;
    if (b->castle_rights & castle_short_right[c]) {
        const int t = king_shelter_storm(b, c, COLUMN_G, 0xFF);
        if (t < best) best = t;
    }
    if (b->castle_rights & castle_long_right[c]) {
        const int t = king_shelter_storm(b, c, COLUMN_B, 0xFF);
        if (t < best) best = t;
    }
    return -(((t_now + best) / 2) * pawn_shelter_weight / 256);
}

void eval_king_safety(const Board* b, const MaterialFacts* m, int* opening) {
    int penalty[2] = {0, 0};
    for (int c = 0; c < 2; c++) {
        if (!(m->side_flags[c] & SIDE_KING_EXPOSED)) continue;
        penalty[c] = king_shelter_penalty(b, c) + king_attack_penalty(b, c);
    }
    *opening += penalty[WHITE] - penalty[BLACK];
}

int king_shelter_penalty_cached(const Board* b, int c, PawnFacts* pawns) {
    // The penalty changes with the pawns, the king's square and its castling rights only.
    const int rights = b->castle_rights & (castle_short_right[c] | castle_long_right[c]);
    const uint16_t key = uint16_t(b->pieces[c][0] | rights << 8);
    if (pawns->shelter_key[c] != key) {
        pawns->shelter[c] = king_shelter_penalty(b, c);
        pawns->shelter_key[c] = key;
    }
    return pawns->shelter[c];
}

void eval_king_safety(const Board* b, const MaterialFacts* m, PawnFacts* pawns, const int attack_penalty[2],
                      int* opening) {
    int penalty[2] = {0, 0};
    for (int c = 0; c < 2; c++) {
        if (!(m->side_flags[c] & SIDE_KING_EXPOSED)) continue;
        penalty[c] = king_shelter_penalty_cached(b, c, pawns) + attack_penalty[c];
    }
    *opening += penalty[WHITE] - penalty[BLACK];
}
