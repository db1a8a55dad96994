// Piece activity and the fixed patterns, against hand-computed contributions.
#include <gtest/gtest.h>

#include "eval/terms_setup.h"

namespace {

void pieces_of(const char* fen, int* opening, int* endgame) {
    auto b = fen_board(fen);
    MaterialFacts m;
    PawnFacts p;
    material_compute(b.get(), &m);
    pawn_compute(b.get(), &p);
    *opening = *endgame = 0;
    eval_pieces(b.get(), &m, &p, opening, endgame);
}

TEST(EvalPieces, ContributionsByPosition) {
    const TermCase cases[] = {
        {"start position cancels", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
        // Knight e5: 8 free squares (16), Manhattan distance 3 to e8 (3 * 5).
        {"lone knight", "4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", 31, 31},
        // The same knight with pawns d4 and f4 behind it: outpost 10 twice, opening only.
        {"outpost counted twice", "4k3/8/8/4N3/3P1P2/8/8/4K3 w - - 0 1", 51, 31},
        // Pawns on d2 and f2 neither touch the knight's squares nor support it.
        {"unsupported knight", "4k3/8/8/4N3/8/8/3P1P2/4K3 w - - 0 1", 31, 31},
        // Black's outpost table is white's mirrored by rank: e4 is black's fifth rank.
        {"black outpost", "4k3/8/8/3p1p2/4n3/8/8/4K3 b - - 0 1", -51, -31},
        // Full mobility of 27 scores 0; distance 6 to b8 gives 2 * 2 and 4 * 2.
        {"queen with full mobility", "1k6/8/8/8/3Q4/8/7K/8 w - - 0 1", 4, 8},
        // Rook a7: mobility 14 (14 / 28), distance 5 (6 / 3), open file (10 / 10),
        // seventh rank with the king on the eighth (20 / 40).
        {"rook on the seventh", "4k3/R7/8/8/8/8/8/4K3 w - - 0 1", 50, 81},
        // Rook a1 behind an isolated black a3 pawn with nothing in front of it:
        // mobility 5 (-4 / -8), distance 11 (-6 / -3), weak enemy pawn (8 / 8).
        {"half-open file on a weak pawn", "4k3/8/8/8/8/p7/8/R3K3 w - - 0 1", -2, -3},
        // Rook e1 on the open file of the king it faces, queen d1 beside it: rook
        // mobility 8 (2 / 4), distance 7 (2 / 1), open file (10 / 10), king file (20);
        // queen mobility 17 (4 / 8), distance 8 (0).
        {"rook on the enemy king's file", "4k3/8/8/8/8/8/8/3QR1K1 b - - 0 1", 38, 23},
        // The rook alone: mobility 12 (10 / 20), distance (2 / 1), open file, and no
        // king-file bonus without a queen beside it.
        {"king-file bonus needs queen and piece", "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", 22, 31},
        // Dark bishop c1 with both pawns on dark squares: mobility 0 (-30), distance 9
        // (-2 / -1), k = 2 (3 / 4).
        {"bishop among own pawns of its colour", "4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1", -29, -27},
        // Light bishop f1 with the same pawns: mobility 7 (5), k = 0 (9 / 12).
        {"bishop away from its pawns' colour", "4k3/8/8/8/8/8/1P1P4/4KB2 w - - 0 1", 14, 17},
    };
    expect_terms(cases, pieces_of);
}

TEST(EvalPieces, ScaledByPieceActivity) {
    int op, eg;
    {
        WeightOverride w(piece_activity_weight, 0);
        pieces_of("4k3/R7/8/8/8/8/8/4K3 w - - 0 1", &op, &eg);
        EXPECT_EQ(op, 0);
        EXPECT_EQ(eg, 0);
    }
    {
        WeightOverride w(piece_activity_weight, 128);
        pieces_of("4k3/R7/8/8/8/8/8/4K3 w - - 0 1", &op, &eg);
        EXPECT_EQ(op, 25);
        EXPECT_EQ(eg, 40);  // 81 / 2, truncated
        pieces_of("4k3/8/8/3p1p2/4n3/8/8/4K3 b - - 0 1", &op, &eg);
        EXPECT_EQ(op, -25);  // truncated toward zero
        EXPECT_EQ(eg, -15);
    }
}

TEST(EvalPieces, MobilityTargets) {
    eval_test_init();
    EXPECT_EQ(mobility_target[WHITE][EMPTY], 1);
    EXPECT_EQ(mobility_target[WHITE][BLACK_KING], 1);
    EXPECT_EQ(mobility_target[WHITE][BLACK_PAWN], 1);
    EXPECT_EQ(mobility_target[WHITE][WHITE_QUEEN], 0);
    EXPECT_EQ(mobility_target[WHITE][EDGE], 0);
    EXPECT_EQ(mobility_target[BLACK][WHITE_KNIGHT], 1);
    EXPECT_EQ(mobility_target[BLACK][BLACK_ROOK], 0);
}

void patterns_of(const char* fen, int* opening, int* endgame) {
    auto b = fen_board(fen);
    *opening = *endgame = 0;
    eval_patterns(b.get(), opening, endgame);
}

TEST(EvalPatterns, ContributionsByPosition) {
    const TermCase cases[] = {
        {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
        {"after d3 the d2 pawn has gone", "rnbqkbnr/pppppppp/8/8/8/3P4/PPP1PPPP/RNBQKBNR b KQkq - 0 1", 0, 0},
        {"d2 pawn blocked, bishop c1 shut in", "4k3/8/8/8/8/3n4/3P4/2B1K3 w - - 0 1", -60, 0},
        {"d2 pawn blocked, no bishop", "4k3/8/8/8/8/3n4/3P4/4K3 w - - 0 1", -10, 0},
        {"black e7 pawn blocked, bishop f8 shut in", "4kb2/4p3/4N3/8/8/8/8/4K3 w - - 0 1", 60, 0},
        {"white bishop trapped on a7", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
        // Both squares of one corner trapped: the test fires once.
        {"both h7 and g8 traps", "k5B1/5p1B/6p1/8/8/8/8/K7 w - - 0 1", -100, -100},
        {"black bishop trapped on g1", "4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", 100, 100},
        {"white bishop on a6 behind b5", "4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -50, -50},
        {"black bishop on h3 behind g4", "4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", 50, 50},
        {"white king g1 shuts in rook h2", "4k3/8/8/8/8/8/7R/6K1 w - - 0 1", -50, 0},
        {"black king c8 shuts in rook a8", "r1k5/8/8/8/8/8/8/4K2R w - - 0 1", 50, 0},
    };
    expect_terms(cases, patterns_of);
}

TEST(EvalPatterns, NotScaledByPieceActivity) {
    WeightOverride w(piece_activity_weight, 0);
    int op, eg;
    patterns_of("4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", &op, &eg);
    EXPECT_EQ(op, -100);
    EXPECT_EQ(eg, -100);
}

}  // namespace
