#include <gtest/gtest.h>

#include "eval_test_util.h"

namespace {

struct MaterialCase {
    const char* fen;
    int ending_kind;
    int flags;
    int side_flags[2];
    int draw_factor[2];
    int phase;
    int opening;
    int endgame;
};

MaterialFacts facts_of(const char* fen) {
    auto board = board_of(fen);
    MaterialFacts facts{};
    material_compute(board.get(), &facts);
    return facts;
}

void expect_facts(const MaterialCase& c) {
    SCOPED_TRACE(c.fen);
    const MaterialFacts m = facts_of(c.fen);
    EXPECT_EQ(m.ending_kind, c.ending_kind);
    EXPECT_EQ(m.flags, c.flags);
    EXPECT_EQ(m.side_flags[WHITE], c.side_flags[WHITE]);
    EXPECT_EQ(m.side_flags[BLACK], c.side_flags[BLACK]);
    EXPECT_EQ(m.draw_factor[WHITE], c.draw_factor[WHITE]);
    EXPECT_EQ(m.draw_factor[BLACK], c.draw_factor[BLACK]);
    EXPECT_EQ(m.phase, c.phase);
    EXPECT_EQ(m.opening, c.opening);
    EXPECT_EQ(m.endgame, c.endgame);
}

}  // namespace

TEST(MaterialFacts, MaterialSets) {
    eval_test_init();
    const MaterialCase cases[] = {
        // Start position: balanced, full material, each king faces a queen and more.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, {8, 8}, {16, 16}, 0, 0, 0},
        // Lone knight cannot win; a bare king's side may still be scaled, not zeroed.
        {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", 0, FLAG_BITBASE, {0, 0}, {0, 2}, 245, 325, 315},
        // Two knights win only against a pawn (and not against a bare king); the bad-trade bonus applies.
        {"4k3/4p3/8/8/8/8/8/2NNK3 w - - 0 1", 0, 0, {0, 3}, {1, 8}, 235, 620, 580},
        {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", 0, FLAG_BITBASE, {0, 0}, {0, 2}, 235, 690, 670},
        // Two bishops against a knight.
        {"4k3/8/8/3n4/8/8/8/2BBK3 w - - 0 1", 0, 0, {0, 0}, {8, 0}, 224, 375, 385},
        // The recognised rook and bishop endings, both ways round.
        {"4k3/8/8/8/8/r3P3/8/R3K3 w - - 0 1", ENDING_KRPKR, 0, {0, 0}, {16, 2}, 213, 70, 90},
        {"r3k3/8/4p3/8/8/8/8/R3K3 w - - 0 1", ENDING_KRKRP, 0, {0, 0}, {2, 16}, 213, -70, -90},
        {"4k3/8/8/3b4/8/4P3/8/2B1K3 w - - 0 1", ENDING_KBPKB, FLAG_OPPOSITE_BISHOPS, {3, 0}, {4, 0}, 235, 70, 90},
        {"2b1k3/8/4p3/8/8/8/8/2B1K3 w - - 0 1", ENDING_KBKBP, FLAG_OPPOSITE_BISHOPS, {0, 3}, {0, 4}, 235, -70, -90},
        // Bishops each: a pawn difference of two keeps the opposite-bishop candidate, three do not.
        {"4k3/p7/8/3b4/8/8/PPP5/2B1K3 w - - 0 1", 0, FLAG_OPPOSITE_BISHOPS, {3, 3}, {16, 4}, 235, 140, 180},
        {"4k3/p7/8/3b4/8/7P/PPP5/2B1K3 w - - 0 1", 0, 0, {3, 3}, {16, 4}, 235, 210, 270},
        // Bishop pair, rook and bishop together, rooks with many or few pawns.
        {"4k3/pppp4/8/8/3n4/8/PPPP4/2B1KB1R w - - 0 1", 0, 0, {0, 0}, {16, 16}, 203, 941, 951},
        {"4k3/p7/8/2n5/8/4b3/PPP5/4K2R w - - 0 1", 0, 0, {0, 0}, {16, 16}, 213, -1, 59},
        // Bad trade: queen against three pieces; both sides scaled for lack of pawns.
        {"4k3/8/8/8/8/8/8/rbn1K2Q w - - 0 1", 0, 0, {0, 0}, {2, 2}, 171, -240, -220},
        // Queen and knight, knight pair and rook pair corrections.
        {"4k3/pp6/8/8/8/8/PP6/2NQK1N1 w - - 0 1", 0, 0, {0, 11}, {16, 16}, 192, 1680, 1660},
        {"r3k2r/pp6/8/8/8/8/PP6/4K3 w - - 0 1", 0, 0, {3, 0}, {16, 16}, 213, -1058, -1058},
        // Promoted pieces beyond the full set: the phase stays 0.
        {"qqqqk3/8/8/8/8/8/8/QQQQK3 w - - 0 1", 0, 0, {8, 8}, {16, 16}, 0, 0, 0},
        // Knight and pawn against a piece.
        {"4k3/8/8/3b4/8/4P3/8/4KN2 w - - 0 1", 0, 0, {4, 0}, {4, 0}, 235, 70, 90},
    };
    for (const MaterialCase& c : cases) expect_facts(c);
}

TEST(MaterialFacts, BitbaseLimitFollowsOption) {
    {
        EvalOptions options({{"Bitbase pieces", "3"}});
        EXPECT_TRUE(facts_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1").flags & FLAG_BITBASE);
        EXPECT_FALSE(facts_of("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1").flags & FLAG_BITBASE);
    }
    eval_test_init();
    EXPECT_TRUE(facts_of("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1").flags & FLAG_BITBASE);
    EXPECT_FALSE(facts_of("4k3/8/8/8/8/8/3PP3/R3K3 w - - 0 1").flags & FLAG_BITBASE);
}

TEST(MaterialFacts, ExtremeValuesSaturateInsteadOfWrapping) {
    EvalOptions options({{"Opening Queen Value", "10000"}, {"Endgame Queen Value", "10000"}});
    // Nine queens: 90000 points do not fit 16 bits.
    const MaterialFacts m = facts_of("7k/8/8/8/8/8/QQQQQQQQ/K1Q5 b - - 0 1");
    EXPECT_EQ(m.opening, 32767);
    EXPECT_EQ(m.endgame, 32767);
    const MaterialFacts mirror = facts_of("k1q5/qqqqqqqq/8/8/8/8/8/7K w - - 0 1");
    EXPECT_EQ(mirror.opening, -32767);
    EXPECT_EQ(mirror.endgame, -32767);
}

TEST(MaterialFacts, ProbeCachesByKey) {
    eval_test_init();
    material_table_clear();
    auto board = board_of("4k3/pp6/8/8/8/8/PP6/2NQK1N1 w - - 0 1");
    MaterialFacts computed{}, probed{}, again{};
    material_compute(board.get(), &computed);
    material_probe(&eval_caches, board.get(), &probed);
    const MaterialFacts& slot = material_table.entries[uint32_t(board->material_key) & 255];
    EXPECT_EQ(slot.lock, uint32_t(board->material_key >> 32));
    EXPECT_EQ(probed.opening, computed.opening);
    EXPECT_EQ(probed.phase, computed.phase);
    // A hit is served from the slot: a planted value comes back.
    material_table.entries[uint32_t(board->material_key) & 255].opening = 1234;
    material_probe(&eval_caches, board.get(), &again);
    EXPECT_EQ(again.opening, 1234);
    material_table_clear();
}
