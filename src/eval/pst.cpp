// Piece-square tables: built once from file and rank profiles, a few square
// corrections and the option weights; black blocks mirror the white ones.
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "base/base.h"

namespace {

constexpr int pawn_file[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
// Used for the file and again for the rank, which favours the centre both ways; knight_rank then
// adds a pull forward in the opening only.
constexpr int knight_line[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
constexpr int knight_rank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr int bishop_line[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int rook_file[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr int queen_line[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int king_line[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int king_file[8] = {3, 4, 2, 0, 0, 2, 4, 3};
// Each step up the board costs more, so the opening king is best on its first rank.
constexpr int king_rank[8] = {1, 0, -2, -3, -4, -5, -6, -7};

// The alternative tables are written as a board is drawn: rank 8 first.
constexpr int alt_pawn_opening[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
    -10,  -4,   0,  16,  12,   0,  -4, -10,
    -10,  -4,   0,  16,  12,   0,  -4, -10,
    -10,  -4,   0,  16,  12,   0,  -4, -10,
    -10,  -4,   0,  16,  12,   0,  -4, -10,
    -10,  -4,   0,   8,   5,   0,  -4, -10,
    -10,  -4,   0,  -5,  -5,   0,  -4, -10,
      0,   0,   0,   0,   0,   0,   0,   0,
};
constexpr int alt_pawn_endgame[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
     -5,  -2,   1,   7,   7,   1,  -2,  -5,
     -5,  -2,   1,   7,   7,   1,  -2,  -5,
     -5,  -2,   1,   7,   7,   1,  -2,  -5,
     -5,  -2,   1,   7,   7,   1,  -2,  -5,
     -5,  -2,   0,   3,   3,   0,  -2,  -5,
     -5,  -2,   0,   0,   0,   0,  -2,  -5,
      0,   0,   0,   0,   0,   0,   0,   0,
};
constexpr int alt_knight[64] = {
    -20, -10, -10, -10, -10, -10, -10, -20,
    -10,   0,   0,   3,   3,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   3,   3,   0,   0, -10,
    -20,   0, -10, -10, -10, -10, -10, -20,
};
constexpr int alt_bishop[64] = {
     -2,  -2,  -2,  -2,  -2,  -2,  -2,  -2,
     -2,   8,   5,   5,   5,   5,   8,  -2,
     -2,   3,   3,   5,   5,   3,   3,  -2,
     -2,   2,   5,   4,   4,   5,   2,  -2,
     -2,   2,   5,   4,   4,   5,   2,  -2,
     -2,   3,   3,   5,   5,   3,   3,  -2,
     -2,   8,   5,   5,   5,   5,   8,  -2,
     -2,  -2,  -2,  -2,  -2,  -2,  -2,  -2,
};

// Entry of a drawn table for the square of index64 i.
constexpr int drawn(const int* table, int i) { return table[(7 - (i >> 3)) * 8 + (i & 7)]; }

// Building is done in ints, then stored; scaling truncates toward zero.
struct Block {
    // White's view by index64, a1 = 0 and h8 = 63.
    int opening[64];
    int endgame[64];
};

void scale_block(Block& block, int weight) {
    for (int i = 0; i < 64; i++) {
        // Truncation treats both signs alike: at weight 128, 5 becomes 2 and -5 becomes -2.
        block.opening[i] = block.opening[i] * weight / 256;
        block.endgame[i] = block.endgame[i] * weight / 256;
    }
}


// Relies on each black kind following its white one directly. Black gets the negated value on the
// square with the rank flipped, so White's e2 (12) is Black's e7 (52), and a sum over all men is
// in White's view.
void store_pair(int white_kind, const Block& block) {
    for (int i = 0; i < 64; i++) {
        piece_square_table.value[white_kind][i] = {clamp_int16(block.opening[i]), clamp_int16(block.endgame[i])};
        piece_square_table.value[white_kind + 1][i ^ 56] = {clamp_int16(-block.opening[i]),
                                                            clamp_int16(-block.endgame[i])};
    }
}

}  // namespace

// Fills one block per piece type in White's view, scales it, then stores it for both colours. The
// options are read only here, so a changed option takes effect at the next call.
void pst_build() {
    const int activity = percent_weight(option_int("Piece Activity"));
    const int structure = percent_weight(option_int("Pawn Structure"));
    const bool alt_pawn = option_bool("Alt Pawn SQT");
    const bool alt_knight_table = option_bool("Alt Knight SQT");
    const bool alt_bishop_table = option_bool("Alt Bishop SQT");

    std::memset(&piece_square_table, 0, sizeof piece_square_table);

    // The zeros matter: the default pawn endgame, the rook endgame and most of the queen's opening
    // values are not assigned below.
    Block pawn{}, knight{}, bishop{}, rook{}, queen{}, king{};
    for (int i = 0; i < 64; i++) {
        const int f = i & 7;
        const int r = i >> 3;

        if (alt_pawn) {
            // The drawn tables replace the whole profile, centre bonus included, but are still
            // scaled by the pawn structure weight.
            pawn.opening[i] = drawn(alt_pawn_opening, i);
            pawn.endgame[i] = drawn(alt_pawn_endgame, i);
        } else {
            pawn.opening[i] = 5 * pawn_file[f];
            if (f == 3 || f == 4) {
                // With the file value of 5, e4 comes to 25, e3 and e5 to 15, and e2 stays at 5.
                if (r == 2 || r == 4) pawn.opening[i] += 10;
                if (r == 3) pawn.opening[i] += 20;
            }
        }

        if (alt_knight_table) {
            knight.opening[i] = knight.endgame[i] = drawn(alt_knight, i);
        } else {
            // On d4 this gives 5 + 5 + 5 = 15, against 10 in the endgame, where the advance does
            // not count.
            knight.opening[i] = 5 * knight_line[f] + 5 * knight_line[r] + 5 * knight_rank[r];
            knight.endgame[i] = 5 * knight_line[f] + 5 * knight_line[r];
        }
        // A knight in the enemy corner is nearly lost.
        if (i == 56 || i == 63) knight.opening[i] -= 100;

        if (alt_bishop_table) {
            bishop.opening[i] = bishop.endgame[i] = drawn(alt_bishop, i);
        } else {
            bishop.opening[i] = 2 * bishop_line[f] + 2 * bishop_line[r];
            bishop.endgame[i] = 3 * bishop_line[f] + 3 * bishop_line[r];
            // The back rank penalty and the long diagonal bonus add up: c1 gets -6 - 10 = -16, a1
            // gets -12 - 10 + 4 = -18, and b2 gets -4 + 4 = 0.
            if (r == 0) bishop.opening[i] -= 10;
            if (f == r || f + r == 7) bishop.opening[i] += 4;
        }

        rook.opening[i] = 3 * rook_file[f];

        queen.endgame[i] = 4 * queen_line[f] + 4 * queen_line[r];
        // The queen's opening table only nudges her off the first rank; centralisation counts in
        // the endgame alone.
        if (r == 0) queen.opening[i] = -5;

        king.endgame[i] = 12 * king_line[f] + 12 * king_line[r];
    }

    scale_block(pawn, structure);
    // The corner penalty is already in the block, so it shrinks or grows with the weight too.
    scale_block(knight, activity);
    // The drawn bishop values are stored as written, whatever the activity weight, unlike the
    // drawn knight values.
    if (!alt_bishop_table) scale_block(bishop, activity);
    scale_block(rook, activity);
    scale_block(queen, activity);
    // Only the endgame half is affected, because the opening half is still zero. The loop below
    // must stay after this call, or the weight would reach the king's opening values: 50 on g1, 10
    // on e1.
    scale_block(king, activity);
    // The king's opening values keep the king home whatever the activity weight.
    for (int i = 0; i < 64; i++) king.opening[i] = 10 * king_file[i & 7] + 10 * king_rank[i >> 3];

    // Storing comes last because it clamps to 16 bits and makes the black copies, which must carry
    // the scaled values.
    store_pair(KIND_WP, pawn);
    store_pair(KIND_WN, knight);
    store_pair(KIND_WB, bishop);
    store_pair(KIND_WR, rook);
    store_pair(KIND_WQ, queen);
    store_pair(KIND_WK, king);
}
