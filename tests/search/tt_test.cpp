// Transposition table: sizing, mate-distance conversion, bounds, store and replacement.
#include <gtest/gtest.h>

#include "search_test_util.h"

namespace {

// A board that only carries a key: the table looks at nothing else.
std::unique_ptr<Board> keyed(uint32_t lock, uint32_t index) {
    // The lock goes in the upper 32 bits and the index in the lower 32. Two boards with the same
    // index and different locks therefore compete for one cluster, which the replacement test
    // relies on.
    auto b = std::make_unique<Board>();
    b->key = (uint64_t(lock) << 32) | index;
    return b;
}

struct TtFixture : ::testing::Test {
    void SetUp() override { search_test_setup(); }
    // The flag is global, so it is put back here as well: a test that leaves early on a failed
    // ASSERT cannot pass it on to the next one.
    void TearDown() override { tt_always_replace = false; }
};

}  // namespace

// The count is rounded down to a power of two, so 24 gives the same table as 16, and 1023 gives
// half of what 1024 does. Values below 4 get the count of 16, and 5000 gets that of 1024.
TEST(TtSizing, HashMegabytesGiveAPowerOfTwoPlusThreeEntries) {
    struct Case {
        int hash;
        uint32_t entries;
    } cases[] = {
        {4, (1u << 18) + 3}, {16, (1u << 20) + 3}, {24, (1u << 20) + 3}, {1024, (1u << 26) + 3},
        {1023, (1u << 25) + 3}, {3, (1u << 20) + 3}, {0, (1u << 20) + 3}, {-5, (1u << 20) + 3},
        {5000, (1u << 26) + 3},
    };
    for (const Case& c : cases) {
        uint32_t count = 0, mask = 0;
        tt_size_for(c.hash, &count, &mask);
        EXPECT_EQ(count, c.entries) << "Hash " << c.hash;
        // The mask is the power of two minus one. The three entries beyond it let a four-entry
        // cluster that starts at the highest masked index run on without wrapping.
        EXPECT_EQ(mask, c.entries - 4) << "Hash " << c.hash;
    }
}

TEST_F(TtFixture, ResizeReadsHashAndStartsEmpty) {
    option_set("Hash", "4");
    tt_free();
    tt_resize();
    ASSERT_NE(trans_table.entries, nullptr);
    EXPECT_EQ(trans_table.entry_count, (1u << 18) + 3);
    EXPECT_EQ(trans_table.index_mask, (1u << 18) - 1);
    // Samples 64 entries instead of all 262147. The step is odd, so the samples fall on different
    // places within a cluster.
    for (uint32_t i = 0; i < trans_table.entry_count; i += 4099) {
        const TransEntry& e = trans_table.entries[i];
        EXPECT_EQ(e.lock, 0u);
        EXPECT_EQ(e.depth, -128);
        EXPECT_EQ(e.lower_value, -30000);
        EXPECT_EQ(e.upper_value, 30000);
    }
    // The last cluster of the mask fits inside the array.
    tt_next_generation();
    // The all-ones index is masked to 262143, so its cluster covers entries 262143 to 262146, the
    // last one in the array.
    auto b = keyed(7, 0xFFFFFFFFu);
    tt_store(b.get(), 100, 3, 10, 10);
    EXPECT_NE(tt_probe(b.get()), nullptr);
    // Fullness is in thousandths of the whole entry count, and exactly one entry has been written
    // in this generation.
    EXPECT_DOUBLE_EQ(tt_hashfull(), 1.0 / double(trans_table.entry_count) * 1000.0);
}

// A search score counts mate from the root, but the same position can be reached at another ply.
// 29990 at ply 4 is mate 10 plies from the root and 6 from the entry, so 29994 is stored. The
// shift starts just beyond 29744 on either side: 29745 at ply 9 becomes 29754, while 29744 stays
// as it is.
TEST(TtMate, ScoresAreStoredAsDistanceFromTheEntry) {
    struct Case {
        int score, ply, stored;
    } cases[] = {
        {29990, 4, 29994}, {-29990, 4, -29994}, {29744, 9, 29744}, {29745, 9, 29754},
        {-29744, 9, -29744}, {-29745, 9, -29754}, {150, 30, 150}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_to_tt(c.score, c.ply), c.stored) << c.score;
        EXPECT_EQ(score_from_tt(c.stored, c.ply), c.score) << c.score;
    }
}

TEST_F(TtFixture, BoundsNeedDepthExceptWinningOrLosingMates) {
    auto b = keyed(11, 40);
    tt_store(b.get(), 0, 1, 29990, 30000);  // mate lower bound at depth 1
    const TransEntry* e = tt_probe(b.get());
    ASSERT_NE(e, nullptr);
    int lower, upper;
    // Depth 9 is asked of a depth 1 entry, yet the mate bound is still used, brought back to the
    // root as 29990 - 4 = 29986. The open upper bound stays 30000 and is not shifted to 29996.
    tt_bounds(e, 9, 4, &lower, &upper);
    EXPECT_EQ(lower, 29986);
    EXPECT_EQ(upper, 30000);

    auto c = keyed(12, 44);
    tt_store(c.get(), 0, 3, 120, 140);
    e = tt_probe(c.get());
    ASSERT_NE(e, nullptr);
    // An ordinary bound holds up to the depth it was stored with: depth 3 gets 120 to 140, depth 4
    // gets the full range.
    tt_bounds(e, 3, 2, &lower, &upper);
    EXPECT_EQ(lower, 120);
    EXPECT_EQ(upper, 140);
    tt_bounds(e, 4, 2, &lower, &upper);
    EXPECT_EQ(lower, -30000);
    EXPECT_EQ(upper, 30000);

    auto d = keyed(13, 48);
    tt_store(d.get(), 0, 2, -30000, -29980);  // being mated: an upper bound at any depth
    e = tt_probe(d.get());
    tt_bounds(e, 20, 6, &lower, &upper);
    EXPECT_EQ(lower, -30000);
    EXPECT_EQ(upper, -29974);
}

// Cleared entries have lock 0, so a key whose upper half is zero hits one. Such a hit must carry
// no move and leave the window fully open.
TEST_F(TtFixture, ClearedTableMatchesOnlyAZeroLock) {
    auto b = keyed(5, 100);
    EXPECT_EQ(tt_probe(b.get()), nullptr);
    auto zero = keyed(0, 100);
    const TransEntry* e = tt_probe(zero.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, 0);
    int lower, upper;
    tt_bounds(e, 1, 0, &lower, &upper);
    EXPECT_EQ(lower, -30000);
    EXPECT_EQ(upper, 30000);
}

// A store into an entry that already holds the position, each part on its own.
TEST_F(TtFixture, StoreIntoTheSameEntryKeepsWhatTheWriteLacksOrIsDeeper) {
    struct Write {
        int move, depth, lower, upper;
    };
    struct Expect {
        int move, move_draft, depth, lower_depth, lower, upper_depth, upper;
    };
    struct Case {
        const char* name;
        bool always;
        Write first, second;
        Expect after;
    } cases[] = {
        {"fail high keeps the upper bound", false, {0, 5, -30000, 40}, {77, 5, 60, 30000},
         {77, 5, 5, 5, 60, 5, 40}},
        {"shallower bound does not replace a deeper one", false, {77, 6, 50, 50}, {0, 2, 90, 90},
         {77, 6, 6, 6, 50, 6, 50}},
        {"equal depth replaces", false, {77, 4, 50, 50}, {88, 4, 70, 30000},
         {88, 4, 4, 4, 70, 4, 50}},
        {"move 0 keeps the move", false, {77, 3, -30000, 10}, {0, 9, -30000, 5},
         {77, 3, 9, -128, -30000, 9, 5}},
        {"shallower move is not taken", false, {77, 7, 10, 10}, {88, 5, -30000, 30000},
         {77, 7, 7, 7, 10, 7, 10}},
        {"always replace overwrites a deeper bound", true, {77, 12, 300, 300}, {88, 1, -30000, -20},
         {88, 1, 1, 12, 300, 1, -20}},
    };
    uint32_t index = 1000;
    for (const Case& c : cases) {
        tt_clear();
        tt_always_replace = false;
        auto b = keyed(99, index += 8);
        tt_store(b.get(), c.first.move, c.first.depth, c.first.lower, c.first.upper);
        tt_always_replace = c.always;
        tt_store(b.get(), c.second.move, c.second.depth, c.second.lower, c.second.upper);
        tt_always_replace = false;
        const TransEntry* e = tt_probe(b.get());
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->move, c.after.move) << c.name;
        EXPECT_EQ(e->move_draft, c.after.move_draft) << c.name;
        EXPECT_EQ(e->depth, c.after.depth) << c.name;
        EXPECT_EQ(e->lower_depth, c.after.lower_depth) << c.name;
        EXPECT_EQ(e->lower_value, c.after.lower) << c.name;
        EXPECT_EQ(e->upper_depth, c.after.upper_depth) << c.name;
        EXPECT_EQ(e->upper_value, c.after.upper) << c.name;
        // The second write found the first one's entry: no other entry of the cluster holds it.
        const TransEntry* cluster = trans_table.entries + (uint32_t(b->key) & trans_table.index_mask);
        int holders = 0;
        for (int i = 0; i < 4; i++) holders += cluster[i].lock == uint32_t(b->key >> 32);
        EXPECT_EQ(holders, 1) << c.name;
    }
}

// Replacement within a full cluster: oldest generation first, then the shallowest entry.
TEST_F(TtFixture, VictimIsTheOldestThenShallowestEntry) {
    const uint32_t slot = 2000;
    auto fill = [&](const int depths[4]) {
        for (int i = 0; i < 4; i++) {
            auto b = keyed(uint32_t(500 + i), slot);
            tt_store(b.get(), 0, depths[i], 10, 10);
        }
    };
    const int depths[4] = {5, 2, 8, 3};
    tt_next_generation();  // as at a search start: the empty entries are of an earlier generation
    fill(depths);
    EXPECT_EQ(trans_table.used.load(), 4);
    auto newcomer = keyed(600, slot);
    tt_store(newcomer.get(), 0, 9, 10, 10);
    EXPECT_EQ(trans_table.used.load(), 4);  // it took the place of an entry of this search
    EXPECT_EQ(trans_table.entries[slot + 1].lock, 600u);  // depth 2 was the shallowest
    EXPECT_NE(tt_probe(keyed(500, slot).get()), nullptr);

    // An entry of an earlier search goes before any entry of this one, whatever its depth.
    tt_clear();
    auto old_deep = keyed(700, slot);
    tt_store(old_deep.get(), 0, 40, 10, 10);
    tt_next_generation();
    for (int i = 1; i < 4; i++) tt_store(keyed(uint32_t(700 + i), slot).get(), 0, 1, 10, 10);
    tt_store(keyed(800, slot).get(), 0, 1, 10, 10);
    EXPECT_EQ(trans_table.entries[slot].lock, 800u);
    EXPECT_EQ(trans_table.used.load(), 4);  // the old entry's place counts as new
}

TEST_F(TtFixture, UsedCountsEachEntryOncePerGeneration) {
    tt_next_generation();
    auto b = keyed(21, 3000);
    tt_store(b.get(), 0, 4, 10, 10);
    EXPECT_EQ(trans_table.used.load(), 1);
    tt_next_generation();
    EXPECT_EQ(trans_table.used.load(), 0);
    tt_store(b.get(), 0, 4, 10, 10);  // older entry written again: counts once
    tt_store(b.get(), 0, 5, 10, 10);
    EXPECT_EQ(trans_table.used.load(), 1);
    // A search thread counts into its own figure until it adds it in.
    int fresh = 0;
    tt_store(keyed(22, 3100).get(), 0, 4, 10, 10, &fresh);
    tt_store(keyed(22, 3100).get(), 0, 6, 10, 10, &fresh);
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(trans_table.used.load(), 1);
    tt_add_used(&trans_table, &fresh);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(trans_table.used.load(), 2);
    // A probe hit refreshes the generation without counting.
    tt_next_generation();
    EXPECT_NE(tt_probe(b.get()), nullptr);
    EXPECT_EQ(trans_table.entries[3000].generation, trans_table.generation);
    EXPECT_EQ(trans_table.used.load(), 0);
}

TEST_F(TtFixture, PvStoreGivesMovesWithoutBoundsAndKeepsSearchedMoves) {
    auto board = board_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Move e4 = move_of(board.get(), "e2e4");
    MoveUndo undo;
    make_move(board.get(), e4, &undo);
    Move e5 = move_of(board.get(), "e7e5");
    Move c5 = move_of(board.get(), "c7c5");
    // Stored while the board stands after e4, so it belongs to that position and competes with e5
    // from the line below.
    tt_store(board.get(), c5, 3, -30000, 20);  // a searched move after e4
    unmake_move(board.get(), e4, &undo);

    // The line ends at the first 0 move.
    Move line[3] = {e4, e5, 0};
    tt_store_pv(board.get(), line);
    const TransEntry* root = tt_probe(board.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->move, e4);
    // A PV move gets draft -127, just above the -128 of an empty entry and below the searched
    // depth 3 used here. It can fill an empty entry but cannot displace c5.
    EXPECT_EQ(root->move_draft, -127);
    EXPECT_EQ(root->depth, -127);
    EXPECT_EQ(root->lower_depth, -128);
    EXPECT_EQ(root->upper_depth, -128);

    make_move(board.get(), e4, &undo);
    const TransEntry* reply = tt_probe(board.get());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->move, c5);  // the searched move stays
    EXPECT_EQ(reply->depth, 3);
    EXPECT_EQ(reply->upper_value, 20);
    unmake_move(board.get(), e4, &undo);

    // A later PV replaces an earlier PV move.
    Move d4 = move_of(board.get(), "d2d4");
    Move other[2] = {d4, 0};
    tt_store_pv(board.get(), other);
    // Both PV moves have draft -127, and at equal depth the later write wins.
    EXPECT_EQ(tt_probe(board.get())->move, d4);
    // The board comes back unchanged.
    auto fresh = board_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // The key is compared with that of a newly set up board, which also covers the make and unmake
    // pairs above.
    EXPECT_EQ(board->key, fresh->key);
}
