// Draw recogniser: the multipliers it leaves for each side, starting from 16.
#include <gtest/gtest.h>

#include "eval/terms_setup.h"

namespace {

// Each row runs a whole position through the draw rules and compares the two factors left behind.
// Many rows are paired with a near miss that must stay at 16, so a rule that fires too widely
// fails as well as one that never fires: with a-pawns, the c1 bishop gives 0 while the f1 bishop,
// which can cover a8, leaves 16.
TEST(EvalDrawRules, MultipliersByPosition) {
    const struct {
        const char* what;
        const char* fen;
        // Expected factors go by colour, not by side to move: the black h-pawn row expects 16, 0
        // because it is Black's winning chances that vanish.
        int white;
        int black;
    } cases[] = {
        {"a-pawns, wrong bishop, king near a8", "1k6/8/8/8/P7/P7/8/2B1K3 w - - 0 1", 0, 16},
        {"a-pawns, right bishop", "1k6/8/8/8/P7/P7/8/4KB2 w - - 0 1", 16, 16},
        {"h-pawns, no bishop, king g8", "6k1/8/8/8/7P/8/7P/4K3 w - - 0 1", 0, 16},
        {"black h-pawns, king g1", "4k3/7p/8/7p/8/8/8/6K1 b - - 0 1", 16, 0},
        // Against a knight the blocking king's rule runs second and leaves 1.
        {"wrong bishop and blocking king", "k7/8/8/8/P7/P7/8/2B1K2n w - - 0 1", 1, 16},
        {"knight and pawn, king in front", "8/8/2k5/8/2P5/8/8/1N2K2b w - - 0 1", 1, 16},
        {"knight and pawn on the seventh", "2k5/2P5/8/8/8/8/8/1N2K2b w - - 0 1", 16, 16},
        // Rook endings.
        {"defending king in front of the pawn", "7r/2k5/8/2P5/8/8/8/R3K3 w - - 0 1", 1, 1},
        {"defending king beside the pawn", "7r/3k4/8/2P5/8/8/8/R3K3 w - - 0 1", 16, 16},
        {"black pawn, white king in front", "r3k3/8/8/8/2p5/8/2K5/7R b - - 0 1", 1, 1},
        {"king on the queening square, rook on the long side",
         "2k5/8/2P5/8/8/4K2R/8/7r w - - 0 1", 1, 1},
        // With the king on the queening square nothing else is tried.
        {"king on the queening square, rook on the short side",
         "2k5/8/2P5/8/8/4K2R/8/r7 w - - 0 1", 16, 16},
        {"seventh-rank pawn, checking distance", "5R2/1k3P2/8/7K/8/8/8/5r2 w - - 0 1", 1, 1},
        {"seventh-rank pawn, attacker's king near", "5R2/1k3P2/4K3/8/8/8/8/5r2 w - - 0 1", 16, 16},
        {"defending rook high, attacker's king at 2", "5R2/1k3P2/8/6K1/5r2/8/8/8 w - - 0 1", 16, 16},
        {"defending rook high, attacker's king far", "5R2/1k3P2/8/8/5r2/8/K7/8 w - - 0 1", 1, 1},
        // Opposite-coloured bishops: the defending bishop a4 watches d7.
        {"bishop controls a square ahead", "7k/8/8/3P4/b7/8/8/2B1K3 w - - 0 1", 1, 1},
        {"attacker's king in the way counts as controlled", "7k/8/2K5/3P4/b7/8/8/2B5 w - - 0 1", 1, 1},
        {"defender's own king blocks its bishop", "8/8/8/1k1P4/b7/8/8/2B1K3 w - - 0 1", 16, 16},
        {"same-coloured bishops", "7k/8/8/b2P4/8/8/8/2B2K2 w - - 0 1", 16, 16},
        {"black pawn, opposite bishops", "2b1k3/8/8/B7/3p4/8/8/7K b - - 0 1", 1, 1},
        {"pawn on the e-file, mirrored", "k7/8/8/4P3/7b/8/8/3K1B2 w - - 0 1", 1, 1},
    };
    for (const auto& c : cases) {
        auto b = fen_board(c.fen);
        MaterialFacts m;
        PawnFacts p;
        // The rules read both fact structures, so these must be filled from the same board before
        // eval_draw_rules runs.
        material_compute(b.get(), &m);
        pawn_compute(b.get(), &p);
        // The rules change this array in place, so it starts afresh for each row; 16 surviving
        // means no reduction.
        int factor[2] = {16, 16};
        eval_draw_rules(b.get(), &m, &p, factor);
        EXPECT_EQ(factor[WHITE], c.white) << c.what;
        EXPECT_EQ(factor[BLACK], c.black) << c.what;
    }
}

TEST(EvalDrawRules, NormalisedLists) {
    int list[34];
    // Pawn on the f-file: mirrored by file.
    auto rook = fen_board("5R2/1k3P2/8/7K/8/8/8/5r2 w - - 0 1");
    // The count covers the five men but not the closing 0. A wrong count stops the test before the
    // entries are compared.
    ASSERT_EQ(endgame_normalise(rook.get(), WHITE, list), 5);
    // Order is strong king, its piece, its pawn, weak king, weak piece. Files flip and ranks stay:
    // Kh5 becomes a5, pawn f7 becomes c7, black king b7 becomes g7.
    const int rook_expected[] = {SQ_A5, SQ_C8, SQ_C7, SQ_G7, SQ_C1, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(list[i], rook_expected[i]) << i;
    // Black strong: mirrored by rank.
    auto bishop = fen_board("2b1k3/8/8/B7/3p4/8/8/7K b - - 0 1");
    ASSERT_EQ(endgame_normalise(bishop.get(), BLACK, list), 5);
    // Same order with Black's men first. Only ranks flip, as the pawn is already on the d-file: d4
    // becomes d5, king e8 becomes e1.
    const int bishop_expected[] = {SQ_E1, SQ_C1, SQ_D5, SQ_H8, SQ_A4, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(list[i], bishop_expected[i]) << i;
}

}  // namespace
