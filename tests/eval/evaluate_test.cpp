#include <gtest/gtest.h>

#include <cstdlib>

#include "colour_swap.h"

namespace {

int eval_fen(const char* fen) {
    auto board = board_of(fen);
    return full_eval(board.get());
}

struct EvalCase {
    const char* fen;
    int score;
};

void expect_scores(const std::vector<EvalCase>& cases) {
    for (const EvalCase& c : cases) EXPECT_EQ(eval_fen(c.fen), c.score) << c.fen;
}

}  // namespace

TEST(Evaluate, KnownScores) {
    eval_test_init();
    DrawScore contempt(0);
    expect_scores({
        // Everything cancels; only the side-to-move bonus is left.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 10},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 10},
        // A lone knight cannot win: its advantage scales to nothing.
        {"k7/8/8/8/8/8/8/4K1N1 w - - 0 1", 10},
        {"k7/8/8/8/8/8/8/4K1N1 b - - 0 1", 10},
        // Bare kings: the king tables give white 48 in the endgame, divided by 8;
        // the bonus is 10 scaled by the better side's factor 2.
        {"k7/8/8/8/8/8/8/4K3 w - - 0 1", 7},
        {"k7/8/8/8/8/8/8/4K3 b - - 0 1", -5},
        // Neither side can win: the draw score itself, no bonus.
        {"k7/8/8/8/8/8/8/n3K1N1 w - - 0 1", 0},
    });
}

TEST(Evaluate, DrawScoreIsTheReferencePoint) {
    eval_test_init();
    DrawScore contempt(25);
    // Both factors 0: the draw score is returned as it is.
    EXPECT_EQ(eval_fen("k7/8/8/8/8/8/8/n3K1N1 w - - 0 1"), 25);
    // The knight side's score scales to 0, below the draw score of 25; being worse
    // gets 10 scaled by the bare king's factor 2.
    EXPECT_EQ(eval_fen("k7/8/8/8/8/8/8/4K1N1 w - - 0 1"), 1);
}

TEST(Evaluate, OppositeBishopsHalveTheScore) {
    // Without the activity terms the score is material, pawn tables and pawn
    // structure: 78 / 118 blended at phase 235 gives 114 for white.
    EvalOptions options({{"Piece Activity", "0"}});
    DrawScore contempt(0);
    expect_scores({
        // Black's factor is 4 (one pawn against a bishop); white's 16 becomes 8.
        {"2b3k1/p7/8/8/8/8/PP6/2B3K1 w - - 0 1", 57 + 5},
        {"2b3k1/p7/8/8/8/8/PP6/2B3K1 b - - 0 1", -57 + 5},
        // Bishops on squares of one colour: no scaling.
        {"3b2k1/p7/8/8/8/8/PP6/2B3K1 w - - 0 1", 114 + 10},
        {"3b2k1/p7/8/8/8/8/PP6/2B3K1 b - - 0 1", -114 + 10},
    });
}

TEST(Evaluate, NeverReturnsAMateScore) {
    // Four queens of 10000 points saturate the material; even with the bonus the
    // result must stay at the largest non-mate score.
    EvalOptions options({{"Opening Queen Value", "10000"}, {"Endgame Queen Value", "10000"}});
    DrawScore contempt(0);
    auto board = board_of("7k/6pp/8/8/8/8/8/QQQQK3 w - - 0 1");
    EXPECT_EQ(full_eval(board.get()), EVAL_LIMIT);
    auto swapped = colour_swapped(board.get());
    EXPECT_EQ(full_eval(swapped.get()), EVAL_LIMIT);
    // The losing side stays inside the range too.
    auto losing = board_of("7k/6pp/8/8/8/8/8/QQQQK3 b - - 0 1");
    const int score = full_eval(losing.get());
    EXPECT_GE(score, -EVAL_LIMIT);
    EXPECT_LT(score, -29000);
}

TEST(Evaluate, LazyExitThresholds) {
    // A passed pawn on the seventh and a missing b-pawn: the terms a lazy exit skips are far from 0.
    const char* fen = "rnbqkbnr/ppppppPp/8/8/8/8/P1PPPP1P/RNBQKBNR w KQkq - 0 1";
    DrawScore contempt(0);
    struct Knowledge {
        const char* option;
        int margin;
    };
    for (const Knowledge k : {Knowledge{"0", 0}, Knowledge{"100", 50}, Knowledge{"500", EVAL_LIMIT}}) {
        SCOPED_TRACE(k.option);
        EvalOptions options({{"Chess Knowledge", k.option}});
        EXPECT_EQ(knowledge_weight, k.margin);
        auto board = board_of(fen);

        board->lazy_eval_margin = 0;
        const int full = evaluate(&eval_caches, board.get(), -30000, false, false);
        const int margin = board->lazy_eval_margin;
        // A lazy result is the quick score plus the bonus of 10.
        board->lazy_eval_margin = 0;
        const int lazy = evaluate(&eval_caches, board.get(), 30000 + 29744, true, false);
        EXPECT_EQ(board->lazy_eval_margin, 0) << "a lazy exit leaves the margin alone";
        const int quick = lazy - 10;
        ASSERT_GT(std::abs(full - lazy), 20);
        EXPECT_EQ(margin, std::abs((full - 10) - quick));

        auto run = [&](int alpha, int start_margin, bool lazy_allowed, bool in_check) {
            board->lazy_eval_margin = start_margin;
            return evaluate(&eval_caches, board.get(), alpha, lazy_allowed, in_check);
        };
        EXPECT_EQ(run(quick + k.margin, 0, true, false), lazy);
        EXPECT_EQ(run(quick + k.margin - 1, 0, true, false), full);
        EXPECT_EQ(run(quick + k.margin + margin, margin, true, false), lazy);
        EXPECT_EQ(run(quick + k.margin + margin - 1, margin, true, false), full);
        // Never lazy when it is not allowed or in check.
        EXPECT_EQ(run(30000 + 29744, 0, false, false), full);
        EXPECT_EQ(run(30000 + 29744, 0, true, true), full);
    }
}

TEST(Evaluate, NeverLazyWithASinglePiece) {
    eval_test_init();
    DrawScore contempt(0);
    // White has king and rook only (piece_count 2).
    auto board = board_of("rn2k3/pppp4/8/8/8/8/P1PP4/4K2R w - - 0 1");
    board->lazy_eval_margin = 0;
    const int full = evaluate(&eval_caches, board.get(), -30000, false, false);
    ASSERT_NE(board->lazy_eval_margin, 0) << "a lazy exit would change the score";
    board->lazy_eval_margin = 0;
    EXPECT_EQ(evaluate(&eval_caches, board.get(), 30000, true, false), full);
}

TEST(Evaluate, WeightsFromOptions) {
    {
        EvalOptions options({{"Piece Activity", "50"}, {"Passed Pawns", "0"}, {"Pawn Shelter", "500"},
                             {"Pawn Storm", "55"}, {"King Attack", "7"}, {"Chess Knowledge", "499"}});
        EXPECT_EQ(piece_activity_weight, 128);
        EXPECT_EQ(passed_pawn_weight, 0);
        EXPECT_EQ(pawn_shelter_weight, 1280);
        EXPECT_EQ(pawn_storm_weight, 5);
        EXPECT_EQ(king_attack_weight, 1);
        EXPECT_EQ(knowledge_weight, 249);
    }
    EXPECT_EQ(piece_activity_weight, 256);
    EXPECT_EQ(passed_pawn_weight, 256);
    EXPECT_EQ(pawn_shelter_weight, 256);
    EXPECT_EQ(pawn_storm_weight, 10);
    EXPECT_EQ(king_attack_weight, 20);
    EXPECT_EQ(knowledge_weight, 50);

    // Mobility counts empty squares and enemy men, kings included; never the edge.
    EXPECT_EQ(mobility_target[WHITE][EMPTY], 1);
    EXPECT_EQ(mobility_target[WHITE][BLACK_KING], 1);
    EXPECT_EQ(mobility_target[WHITE][WHITE_PAWN], 0);
    EXPECT_EQ(mobility_target[BLACK][WHITE_PAWN], 1);
    EXPECT_EQ(mobility_target[BLACK][EDGE], 0);
    EXPECT_EQ(attacker_units[BLACK_QUEEN], 4);
    EXPECT_EQ(attacker_units[WHITE_ROOK], 2);
    EXPECT_EQ(attacker_units[WHITE_KING], 0);
}

TEST(Evaluate, ColourSwapSymmetry) {
    const std::vector<const char*> fens = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
        "8/2b2k2/1p3p2/8/3P4/2B5/5KP1/8 w - - 0 1",
        "8/8/4k3/8/2R1P3/4K3/8/3r4 w - - 0 1",
        "8/5pk1/6p1/3P4/2K5/8/5P2/8 b - - 0 1",
    };
    expect_colour_swap_symmetry(fens, 4, 60);
    // Once more with the alternative tables and odd weights.
    EvalOptions options({{"Alt Pawn SQT", "true"}, {"Alt Knight SQT", "true"}, {"Alt Bishop SQT", "true"},
                         {"Piece Activity", "37"}, {"Pawn Structure", "163"}, {"Bishop Pair Opening", "11"}});
    expect_colour_swap_symmetry(fens, 2, 60, 777);
}
