#include <gtest/gtest.h>

#include "colour_swap.h"

namespace {

struct PawnCase {
    const char* fen;
    int opening;
    int endgame;
    int second_rank[2];
    int passed_files[2];
    int single_file_square[2];
    int weak_files[2];
    int dark_pawns[2];
};

PawnFacts pawn_facts_of(const char* fen) {
    auto board = board_of(fen);
    PawnFacts facts{};
    pawn_compute(board.get(), &facts);
    return facts;
}

void expect_pawn_facts(const PawnCase& c) {
    SCOPED_TRACE(c.fen);
    const PawnFacts p = pawn_facts_of(c.fen);
    EXPECT_EQ(p.opening, c.opening);
    EXPECT_EQ(p.endgame, c.endgame);
    for (int colour = 0; colour < 2; colour++) {
        SCOPED_TRACE(colour == WHITE ? "white" : "black");
        EXPECT_EQ(p.second_rank[colour], c.second_rank[colour]);
        EXPECT_EQ(p.passed_files[colour], c.passed_files[colour]);
        EXPECT_EQ(p.single_file_square[colour], c.single_file_square[colour]);
        EXPECT_EQ(p.weak_files[colour], c.weak_files[colour]);
        EXPECT_EQ(p.dark_pawns[colour], c.dark_pawns[colour]);
    }
}

const PawnCase pawn_cases[] = {
    // No pawns at all.
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    // Two passed neighbours on the second rank: nothing to score.
    {"4k3/8/8/8/8/8/PP6/4K3 w - - 0 1", 0, 0, {1, 0}, {3, 0}, {0, 0}, {0, 0}, {1, 0}},
    // d4 with its neighbour on e5 (the mirrored rank) earns the pair bonus once.
    {"4k3/8/8/4P3/3P4/8/8/4K3 w - - 0 1", 6, 6, {0, 0}, {24, 0}, {0, 0}, {0, 0}, {2, 0}},
    // e4 against d5: each isolated on an open file and not passed.
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 0, 0, {0, 0}, {0, 0}, {0, 0}, {16, 8}, {0, 0}},
    // a2 and a3: the rear pawn pays for the doubling; both isolated, only a3 on an open file.
    {"4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", -36, -54, {1, 0}, {1, 0}, {SQ_A3, 0}, {1, 0}, {1, 0}},
    // Lone h-pawns with no black pawn beside them; enemy pawns on the h-file itself do not count.
    {"4k3/7p/8/8/7P/8/7P/4K3 w - - 0 1", -18, -36, {1, 1}, {0, 0}, {SQ_H4, SQ_H7}, {0, 0}, {2, 0}},
    // A black g-pawn ahead of the rearmost h-pawn breaks the group.
    {"4k3/8/8/6p1/7P/8/7P/4K3 w - - 0 1", -17, -35, {1, 0}, {0, 0}, {0, 0}, {128, 64}, {2, 1}},
    // Backward on an open file: d3 behind c4 with a black pawn controlling d4.
    {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", 4, 10, {0, 0}, {4, 0}, {0, 0}, {8, 16}, {0, 1}},
    // From the second rank the neighbour may stand two ranks ahead: backward only under attack.
    {"4k3/8/8/8/2P5/8/3P4/4K3 w - - 0 1", 0, 0, {1, 0}, {12, 0}, {0, 0}, {0, 0}, {1, 0}},
    {"4k3/8/8/4p3/2P5/8/3P4/4K3 w - - 0 1", 4, 10, {1, 0}, {4, 0}, {0, 0}, {8, 16}, {1, 1}},
    // Candidate: d4 supported by c3 against the single sentry c6.
    {"4k3/8/2p5/8/3P4/2P5/8/4K3 w - - 0 1", 20, 40, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {2, 0}},
    // Candidate on the sixth rank (+35 / +70), its rear neighbour not backward.
    {"4k3/2p5/3P4/2P5/8/8/8/4K3 w - - 0 1", 45, 90, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {2, 1}},
};

}  // namespace

TEST(PawnFacts, PawnSets) {
    eval_test_init();
    for (const PawnCase& c : pawn_cases) expect_pawn_facts(c);
}

TEST(PawnFacts, ColourSwapMirrorsFacts) {
    // Each case with colours exchanged: scores negate, facts swap sides.
    eval_test_init();
    for (const PawnCase& c : pawn_cases) {
        auto board = board_of(c.fen);
        auto swapped = colour_swapped(board.get());
        PawnFacts p{}, q{};
        pawn_compute(board.get(), &p);
        pawn_compute(swapped.get(), &q);
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(q.opening, -p.opening);
        EXPECT_EQ(q.endgame, -p.endgame);
        for (int colour = 0; colour < 2; colour++) {
            EXPECT_EQ(q.passed_files[colour], p.passed_files[colour ^ 1]);
            EXPECT_EQ(q.weak_files[colour], p.weak_files[colour ^ 1]);
            EXPECT_EQ(q.second_rank[colour], p.second_rank[colour ^ 1]);
            EXPECT_EQ(q.single_file_square[colour],
                      p.single_file_square[colour ^ 1] ? p.single_file_square[colour ^ 1] ^ 0xF0 : 0);
            // Mirroring by rank swaps the square colours too.
            EXPECT_EQ(q.dark_pawns[colour], board->pawn_count[colour ^ 1] - p.dark_pawns[colour ^ 1]);
        }
    }
}

TEST(PawnFacts, StructureWeightScalesOnlyTheScore) {
    EvalOptions options({{"Pawn Structure", "0"}});
    const PawnFacts p = pawn_facts_of("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
    EXPECT_EQ(p.opening, 0);
    EXPECT_EQ(p.endgame, 0);
    EXPECT_EQ(p.passed_files[WHITE], 1);
    EXPECT_EQ(p.weak_files[WHITE], 1);
    EXPECT_EQ(p.single_file_square[WHITE], SQ_A3);
}

TEST(PawnFacts, HalfWeightTruncatesTowardZero) {
    EvalOptions options({{"Pawn Structure", "50"}});
    // -36 / -54 at full weight.
    const PawnFacts p = pawn_facts_of("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
    EXPECT_EQ(p.opening, -18);
    EXPECT_EQ(p.endgame, -27);
    const PawnFacts q = pawn_facts_of("4k3/8/8/4P3/3P4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(q.opening, 3);
}

TEST(PawnMasks, RowAndMaskHelpers) {
    eval_test_init();
    // Rows are relative rows 4..11: bit row - 4.
    EXPECT_EQ(pawn_row_bit[5], 0x02);
    EXPECT_EQ(pawn_row_bit[12], 0);
    EXPECT_EQ(pawn_rows_below[6], 0x03);
    EXPECT_EQ(pawn_rows_at_or_below[6], 0x07);
    EXPECT_EQ(pawn_rows_above[6], 0xF8);
    EXPECT_EQ(pawn_rows_at_or_above[6], 0xFC);
    EXPECT_EQ(pawn_rows_next1[6], 0x08);
    EXPECT_EQ(pawn_rows_next2[6], 0x18);
    EXPECT_EQ(pawn_rows_next3[6], 0x38);
    EXPECT_EQ(pawn_rows_next3[10], 0x80);
    EXPECT_EQ(pawn_mask_lowest_row[0x24], 6);
    EXPECT_EQ(pawn_mask_highest_row[0x24], 9);
    EXPECT_EQ(pawn_mask_lowest_row[0], 11);
    EXPECT_EQ(pawn_mask_highest_row[0], 3);
    EXPECT_EQ(pawn_mask_count[0xB1], 4);
    EXPECT_EQ(pawn_mask_mirror[0x03], 0xC0);
    EXPECT_EQ(pawn_mask_mirror[0x26], 0x64);
}

TEST(PawnFacts, ProbeCachesByKey) {
    eval_test_init();
    pawn_table_clear();
    auto board = board_of("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
    PawnFacts probed{}, again{};
    pawn_probe(&eval_caches, board.get(), &probed);
    EXPECT_EQ(probed.opening, -36);
    PawnFacts& slot = pawn_table.entries[uint32_t(board->pawn_key) & 16383];
    EXPECT_EQ(slot.lock, uint32_t(board->pawn_key >> 32));
    slot.opening = 777;
    pawn_probe(&eval_caches, board.get(), &again);
    EXPECT_EQ(again.opening, 777);
    pawn_table_clear();
}
