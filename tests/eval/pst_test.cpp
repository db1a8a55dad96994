/*
 * Checks the piece-square table against expected numbers, and the two sums a board takes from it,
 * under default and changed options. Each test sets the options first and only then reads the
 * shared piece_square_table or builds a board, since both depend on the weights in force. Single
 * entries pin the values, while the mirror and start-position checks catch a black block that no
 * longer matches its white one.
 */
#include <gtest/gtest.h>

#include "eval_test_util.h"

namespace {

struct PstCase {
    int kind;
    int square;
    int opening;
    int endgame;
};

// Converts a board square to the 0 to 63 index the table uses; indexing with the square itself
// would read the wrong entry.
PstValue entry(int kind, int square) { return piece_square_table.value[kind][index_from_square[square]]; }

void expect_entries(const std::vector<PstCase>& cases) {
    for (const PstCase& c : cases) {
        const PstValue v = entry(c.kind, c.square);
        EXPECT_EQ(v.opening, c.opening) << "kind " << c.kind << " square " << c.square;
        EXPECT_EQ(v.endgame, c.endgame) << "kind " << c.kind << " square " << c.square;
    }
}

// Black blocks are the negated rank mirror of the white blocks.
void expect_black_mirrors_white() {
    // Steps over the white kinds, as each black kind is its white kind plus 1.
    for (int kind = 0; kind < 12; kind += 2)
        for (int i = 0; i < 64; i++) {
            const PstValue w = piece_square_table.value[kind][i];
            // XOR with 56 flips the rank and keeps the file: index 12 pairs with 52.
            const PstValue b = piece_square_table.value[kind + 1][i ^ 56];
            ASSERT_EQ(b.opening, -w.opening) << kind << " " << i;
            ASSERT_EQ(b.endgame, -w.endgame) << kind << " " << i;
        }
}

void expect_start_position_sums_zero() {
    // Built anew on each call so that the sums come from the current table. Every white piece has
    // a black one on the mirrored square, so the values cancel at any weight.
    auto board = board_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(board->pst_opening, 0);
    EXPECT_EQ(board->pst_endgame, 0);
}

}  // namespace

TEST(PieceSquareTable, DefaultValues) {
    eval_test_init();
    expect_entries({
        {KIND_WP, SQ_E4, 25, 0},    {KIND_WP, SQ_A2, -15, 0},   {KIND_WP, SQ_D3, 15, 0},
        {KIND_WP, SQ_E5, 15, 0},    {KIND_WN, SQ_E4, 15, 10},   {KIND_WN, SQ_A8, -135, -40},
        {KIND_WN, SQ_H8, -135, -40}, {KIND_WN, SQ_A1, -50, -40}, {KIND_WB, SQ_D4, 8, 6},
        {KIND_WB, SQ_A1, -18, -18}, {KIND_WB, SQ_A8, -8, -18},  {KIND_WB, SQ_C1, -16, -9},
        {KIND_WR, SQ_D1, 3, 0},     {KIND_WQ, SQ_A1, -5, -24},  {KIND_WQ, SQ_E4, 0, 8},
        {KIND_WK, SQ_G1, 50, -48},  {KIND_WK, SQ_E1, 10, -24},  {KIND_WK, SQ_E4, -30, 24},
        {KIND_WK, SQ_A8, -40, -72}, {KIND_BK, SQ_G8, -50, 48},  {KIND_BP, SQ_E5, -25, 0},
        {KIND_BN, SQ_A1, 135, 40},
    });
    expect_black_mirrors_white();
    expect_start_position_sums_zero();
}

TEST(PieceSquareTable, WeightsScaleTowardZero) {
    {
        EvalOptions options({{"Piece Activity", "50"}});
        // Half of -135 is -67.5 and gives -67, while black's 135 gives 67. Rounding down would
        // give -68 and break the mirror.
        expect_entries({
            {KIND_WN, SQ_A8, -67, -20}, {KIND_WN, SQ_E4, 7, 5},   {KIND_WB, SQ_A1, -9, -9},
            {KIND_WQ, SQ_A1, -2, -12},  {KIND_WR, SQ_D1, 1, 0},   {KIND_WK, SQ_G1, 50, -24},
            {KIND_WP, SQ_E4, 25, 0},    {KIND_BN, SQ_A1, 67, 20},
        });
        expect_black_mirrors_white();
        expect_start_position_sums_zero();
    }
    {
        // The king's opening values are not scaled; everything else of the pieces is.
        EvalOptions options({{"Piece Activity", "0"}});
        expect_entries({
            {KIND_WN, SQ_A8, 0, 0}, {KIND_WN, SQ_E4, 0, 0}, {KIND_WB, SQ_D4, 0, 0}, {KIND_WB, SQ_A1, 0, 0},
            {KIND_WR, SQ_D1, 0, 0}, {KIND_WQ, SQ_A1, 0, 0}, {KIND_WK, SQ_G1, 50, 0}, {KIND_WK, SQ_A8, -40, 0},
            {KIND_WP, SQ_E4, 25, 0},
        });
    }
    {
        EvalOptions options({{"Pawn Structure", "0"}});
        // The knight is back at 15 and 10, so the zero activity weight of the block before must
        // not carry over.
        expect_entries({{KIND_WP, SQ_E4, 0, 0}, {KIND_WP, SQ_A2, 0, 0}, {KIND_WN, SQ_E4, 15, 10}});
    }
    {
        EvalOptions options({{"Piece Activity", "300"}});
        // Weights above 100 percent are not capped: -135 * 3 = -405.
        expect_entries({{KIND_WN, SQ_A8, -405, -120}, {KIND_WK, SQ_G1, 50, -144}});
    }
}

TEST(PieceSquareTable, AlternativeTables) {
    {
        EvalOptions options({{"Alt Pawn SQT", "true"}, {"Alt Knight SQT", "true"}, {"Alt Bishop SQT", "true"}});
        // Knights on b1 and g1 differ here, so files cannot be treated as symmetrical.
        expect_entries({
            {KIND_WP, SQ_E4, 12, 7},     {KIND_WP, SQ_D2, -5, 0},   {KIND_WP, SQ_D3, 8, 3},
            {KIND_WN, SQ_A8, -120, -20}, {KIND_WN, SQ_H8, -120, -20}, {KIND_WN, SQ_B1, 0, 0},
            {KIND_WN, SQ_G1, -10, -10},  {KIND_WN, SQ_E4, 10, 10},  {KIND_WB, SQ_B2, 8, 8},
            {KIND_WB, SQ_D4, 4, 4},      {KIND_WB, SQ_A1, -2, -2},  {KIND_WB, SQ_C6, 3, 3},
        });
        expect_black_mirrors_white();
        expect_start_position_sums_zero();
    }
    {
        // The alternative bishop table ignores the activity weight; the pawn table does not ignore its own.
        EvalOptions options({{"Alt Pawn SQT", "true"}, {"Alt Knight SQT", "true"}, {"Alt Bishop SQT", "true"},
                             {"Piece Activity", "0"}, {"Pawn Structure", "0"}});
        expect_entries({{KIND_WB, SQ_B2, 8, 8}, {KIND_WN, SQ_A8, 0, 0}, {KIND_WP, SQ_E4, 0, 0}});
        expect_start_position_sums_zero();
    }
}
