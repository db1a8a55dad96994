// The complete evaluation, all terms in place: a position and its colour swap
// score alike for the side to move.
#include <gtest/gtest.h>

#include "colour_swap.h"
#include "eval/terms_setup.h"

namespace {

const std::vector<const char*> term_positions = {
    // Exposed kings: queens with other pieces, castling rights, pawn storms.
    "r1bq1rk1/pp3ppp/2n1p3/3pP3/3P2Q1/2PB1N2/P4PPP/R3K2R w KQ - 0 1",
    "2kr3r/ppp2ppp/2n1bq2/4p3/4P1P1/2N1BP2/PPPQ3P/2KR3R w - - 0 1",
    "6k1/5p1p/4N3/7Q/8/8/1q6/6K1 b - - 0 1",
    // Rooks on the seventh, passed pawns.
    "6k1/1R3ppp/8/1P6/8/8/r4PPP/6K1 w - - 0 1",
    // Knight outposts, fianchetto bishops.
    "r2q1rk1/pp2ppbp/3p1np1/2pN4/2P1P3/2N1BP2/PP1Q2PP/R3KB1R b KQ - 0 1",
    // Trapped bishops.
    "r3k2r/Bpp2ppp/1p6/8/8/6P1/PPP2PbP/R3K2R w KQkq - 0 1",
    // Endings the draw recogniser knows.
    "8/2k5/8/2P5/8/8/r7/4K2R w - - 0 1",
    "5R2/1k3P2/8/7K/8/8/8/5r2 w - - 0 1",
    "8/8/8/1k1P4/b7/8/8/2B1K3 w - - 0 1",
    "1k6/8/8/8/P7/P7/8/2B1K3 w - - 0 1",
    "8/8/2k5/8/2P5/8/8/1N2K2b w - - 0 1",
    // A passed pawn racing a bare king.
    "8/8/8/1P6/5k2/8/8/K7 b - - 0 1",
};

TEST(FullEvaluation, ColourSwapSymmetry) {
    expect_colour_swap_symmetry(term_positions, 4, 40);
}

TEST(FullEvaluation, ColourSwapSymmetryWithOddWeights) {
    eval_test_init();
    WeightOverride activity(piece_activity_weight, 173);
    WeightOverride shelter(pawn_shelter_weight, 137);
    WeightOverride storm(pawn_storm_weight, 7);
    WeightOverride attack(king_attack_weight, 29);
    WeightOverride passers(passed_pawn_weight, 61);
    expect_colour_swap_symmetry(term_positions, 2, 40, 4242);
}

// The terms of a position are kept by its key: a second evaluation, and one after the
// weights were set directly, must give what a fresh computation gives.
TEST(FullEvaluation, KeptTermsFollowTheWeights) {
    eval_test_init();
    DrawScore contempt(0);
    auto board = board_of(term_positions[0]);
    eval_cache_clear();
    const int fresh = full_eval(board.get());
    EXPECT_EQ(full_eval(board.get()), fresh);
    {
        WeightOverride activity(piece_activity_weight, 0);
        WeightOverride attack(king_attack_weight, 0);
        const int changed = full_eval(board.get());
        eval_cache_clear();
        EXPECT_EQ(changed, full_eval(board.get()));
        EXPECT_NE(changed, fresh);
    }
    EXPECT_EQ(full_eval(board.get()), fresh);
}

TEST(FullEvaluation, DrawRecogniserLowersTheMultipliers) {
    eval_test_init();
    DrawScore contempt(0);
    // Two a-pawns and the wrong bishop against a king in the corner: the pawn side's
    // multiplier falls to 0, so its advantage scales to the draw score, plus the bonus.
    auto wrong = board_of("1k6/8/8/8/P7/P7/8/2B1K3 w - - 0 1");
    EXPECT_EQ(full_eval(wrong.get()), 10);
    // With the right bishop the advantage stands.
    auto right = board_of("1k6/8/8/8/P7/P7/8/4KB2 w - - 0 1");
    EXPECT_GT(full_eval(right.get()), 300);
}

}  // namespace
