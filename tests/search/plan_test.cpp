// Search settings from the options, the reset before a search, check detection and the
// per-move plan (extensions, pruning, reductions).
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "search_test_util.h"

namespace {

// Each test may change options freely: set() notes the old value before writing the new one, and
// TearDown puts the noted values back, so that a test does not leave its options to the next one.
struct PlanFixture : ::testing::Test {
    void SetUp() override { search_test_setup(); }
    void TearDown() override {
        // Newest first, so a name set twice gets its original value back.
        for (auto it = defaults.rbegin(); it != defaults.rend(); ++it) option_set(it->first, it->second.c_str());
        // Writing the option strings does not refresh search_settings, so the restored values have
        // to be read again here.
        search_settings_read();
    }
    // The new value reaches search_settings only at the next search_settings_read(), so tests set
    // a group of options and then read once.
    void set(const char* name, const char* value) {
        // The old value must be fetched before option_set replaces it. The name is kept as a bare
        // pointer and has to outlive the test, which string literals do.
        defaults.emplace_back(name, option_get(name));
        option_set(name, value);
    }
    std::vector<std::pair<const char*, std::string>> defaults;
};

NodeContext context(Board* board, int depth, int node_type, int alpha) {
    static Move pv[MAX_PLY];
    pv[0] = 12;  // a non-empty line, to see futility empty it
    pv[1] = 0;
    NodeContext node{};
    search_main.board = *board;  // the plan reads the worker's board
    node.worker = &search_main;
    node.depth = depth;
    node.ply = 3;
    node.node_type = node_type;
    node.alpha = alpha;
    node.history_ratio = HISTORY_RATIO_FULL;
    node.eval_cache = MATE_VALUE;
    node.best = SCORE_NONE;
    node.pv = pv;
    return node;
}

}  // namespace

TEST_F(PlanFixture, SettingsConvertTheOptions) {
    // Percentages scale to 16384: 70 % is 11468.8, and the expected 11469 shows that the result is
    // not truncated.
    EXPECT_EQ(search_settings.history_threshold, 11469);  // default 70 %
    EXPECT_TRUE(search_settings.null_enabled);
    EXPECT_FALSE(search_settings.null_fail_high_only);
    EXPECT_EQ(search_settings.quiesce_check_floor, 0);

    // The text is matched without regard to case. Unknown text such as "sometimes" gives the
    // restricted form, the same as "fail high", and does not turn the pruning off.
    struct Combo {
        const char* text;
        bool enabled, restricted;
    } combos[] = {{"Always", true, false}, {"fail high", true, true}, {"NEVER", false, false},
                  {"sometimes", true, true}};
    for (const Combo& c : combos) {
        set("NullMove Pruning", c.text);
        search_settings_read();
        EXPECT_EQ(search_settings.null_enabled, c.enabled) << c.text;
        EXPECT_EQ(search_settings.null_fail_high_only, c.restricted) << c.text;
    }
    // The same scheme for the verification search: unknown text, here "x", acts like "Endgame".
    struct Verify {
        const char* text;
        bool enabled, endgame;
    } verifies[] = {{"always", true, false}, {"Endgame", true, true}, {"Never", false, false}, {"x", true, true}};
    for (const Verify& c : verifies) {
        set("Verification Search", c.text);
        search_settings_read();
        EXPECT_EQ(search_settings.verify_enabled, c.enabled) << c.text;
        EXPECT_EQ(search_settings.verify_endgame_only, c.endgame) << c.text;
    }
    set("History Threshold", "0");
    set("Quiescence Check Plies", "0");
    set("Contempt Factor", "-25");
    set("Futility Margin", "150");
    set("Rebel Reductions", "false");
    search_settings_read();
    EXPECT_EQ(search_settings.history_threshold, 0);
    // The floor is not the option value itself: with 0 plies it becomes 1, while the default
    // setting above gives 0.
    EXPECT_EQ(search_settings.quiesce_check_floor, 1);
    EXPECT_EQ(search_settings.draw_score, -25);
    EXPECT_EQ(search_settings.futility_margin, 150);
    EXPECT_FALSE(search_settings.rebel_reductions);
    set("History Threshold", "100");
    search_settings_read();
    // 100 % is the top of the scale, 16384.
    EXPECT_EQ(search_settings.history_threshold, 16384);
}

TEST_F(PlanFixture, ResetClearsLimitsFlagsAndTheCurrentSlot) {
    search_limits = SearchLimits{true, true, 7, 2, true, 3.0, 9.0, true, 500, {}};
    search_limits.root_filter.count = 2;
    search_main.line_completed = true;
    search_main.nodes = 55;
    search_main.max_ply = 9;
    search_progress.elapsed = 2.0;
    search_progress.stop_requested = true;
    search_progress.abort_allowed = true;
    search_main.poll_countdown = 3;
    search_main.poll_interval = 1;
    search_main.multipv_index = 1;
    search_main.extension_ply_limit = 50;
    search_control.time_is_up = search_control.easy_move = search_main.score_dropped = true;
    search_main.root_move = 99;
    MultiPvSlot& slot = search_main.pv_slots[1];
    slot.best_move = 5;
    slot.score = 40;
    slot.bound = 3;
    slot.depth = 6;
    slot.pv[0] = 5;
    search_main.pv_slots[0].best_move = 8;

    search_reset();
    EXPECT_FALSE(search_limits.infinite);
    EXPECT_FALSE(search_limits.depth_bounded);
    EXPECT_FALSE(search_limits.time_bounded);
    EXPECT_FALSE(search_limits.node_bounded);
    EXPECT_EQ(search_limits.root_filter.count, 0);
    EXPECT_FALSE(search_main.line_completed);
    EXPECT_EQ(search_limits.depth_bound, 0);
    EXPECT_EQ(search_limits.time_target, 0.0);
    EXPECT_EQ(search_limits.time_maximum, 0.0);
    EXPECT_EQ(search_limits.multipv_last, 2);  // the driver's
    EXPECT_EQ(search_main.nodes, 0);
    EXPECT_EQ(search_main.max_ply, 0);
    EXPECT_EQ(search_progress.elapsed, 0.0);
    EXPECT_FALSE(search_progress.stop_requested);
    EXPECT_FALSE(search_progress.abort_allowed);
    EXPECT_EQ(search_main.poll_countdown, 10000);
    EXPECT_EQ(search_main.poll_interval, 10000);
    EXPECT_FALSE(search_control.time_is_up || search_control.easy_move || search_main.score_dropped);
    EXPECT_EQ(search_main.root_move, 0);
    EXPECT_EQ(search_main.extension_ply_limit, 50);
    EXPECT_EQ(search_main.multipv_index, 1);
    EXPECT_EQ(slot.best_move, 0);
    EXPECT_EQ(slot.score, 0);
    EXPECT_EQ(slot.bound, 0);
    EXPECT_EQ(slot.pv[0], 0);
    EXPECT_EQ(slot.depth, 6);
    EXPECT_EQ(search_main.pv_slots[0].best_move, 8);  // other slots untouched
    search_main.multipv_index = 0;
}

TEST_F(PlanFixture, CheckDetection) {
    // Covers direct, discovered, castling, promotion and en passant checks. In the last row e5xd6
    // removes both the e5 and the d5 pawn from the fifth rank, so the rook on h5 suddenly sees the
    // king on b5.
    struct Case {
        const char* fen;
        const char* move;
        bool check;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true},            // rook along the rank
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", false},
        {"4k3/8/8/8/4p3/8/8/4R1K1 w - - 0 1", "e1e3", false},         // blocked
        {"4k3/8/8/8/8/8/3N4/4K3 w - - 0 1", "d2f7", false},
        {"4k3/8/8/8/8/5N2/8/4K3 w - - 0 1", "f3d6", true},            // knight
        {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "d6d7", true},            // pawn
        {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", true},          // discovered by the rook
        {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", "e2e4", false},         // moving along the line
        {"4k3/8/8/8/8/8/4B3/4R1K1 w - - 0 1", "e2d3", true},
        {"k7/8/8/8/8/8/1N6/K1B5 w - - 0 1", "b2d3", false},           // bishop does not see a8
        {"7k/8/8/8/8/8/1N6/B3K3 w - - 0 1", "b2d3", true},            // bishop does
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},             // castling, rook on f1
        {"6k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
        {"3k4/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", true},            // promotion
        {"k7/8/8/KPp4r/8/8/8/8 w - c6 0 1", "b5c6", false},
        {"8/8/8/1k1pP2R/8/8/8/4K3 w - d6 0 1", "e5d6", true},          // en passant opens the rank
    };
    for (const Case& c : cases) {
        // A new board for each case, so the move made below never has to be taken back.
        auto b = board_of(c.fen);
        Move m = move_of(b.get(), c.move);
        // The prediction is asked for before the move is made, since it describes a move still to
        // be played from this position.
        EXPECT_EQ(move_gives_check(b.get(), m), c.check) << c.fen << " " << c.move;
        MoveUndo undo;
        make_move(b.get(), m, &undo);
        CheckInfo info;
        // Checks the expectation itself: once the move is on the board, the checkers found there
        // must agree with the table.
        EXPECT_EQ(board_checkers(b.get(), &info) != 0, c.check) << "cross-check " << c.fen << " " << c.move;
    }
}

// The search hands move_gives_check down as the child's check status instead of finding the
// checkers again, and "no check" after a null move: over the move trees of the perft
// positions these must agree with the checkers found.
struct CheckStatusWalk {
    int checks = 0;
    int mismatches = 0;
    void walk(Board* b, int depth) {
        CheckInfo before;
        if (board_checkers(b, &before) == 0) {
            NullUndo null_undo;
            make_null_move(b, &null_undo);
            CheckInfo after;
            if (board_checkers(b, &after) != 0 && mismatches++ < 5) ADD_FAILURE() << "check after a null move";
            unmake_null_move(b, &null_undo);
        }
        MoveList list;
        generate_legal(&list, b);
        for (int i = 0; i < list.count; i++) {
            const Move m = list.moves[i];
            const bool handed_down = move_gives_check(b, m);
            MoveUndo undo;
            make_move(b, m, &undo);
            CheckInfo info;
            const bool found = board_checkers(b, &info) != 0;
            checks += found;
            if (found != handed_down && mismatches++ < 5)
                ADD_FAILURE() << "move " << move_text(m) << " gives check " << found;
            if (depth > 1) walk(b, depth - 1);
            unmake_move(b, m, &undo);
        }
    }
};

TEST_F(PlanFixture, CheckStatusHandedDownMatchesTheCheckers) {
    for (const bool chess960 : {false, true}) {
        const std::vector<PerftCase> cases = perft_cases(chess960 ? "chess960.epd" : "perft.epd");
        ASSERT_FALSE(cases.empty());
        CheckStatusWalk w;
        for (const PerftCase& c : cases) {
            Board b = board_at(c.fen, chess960);
            w.walk(&b, chess960 ? 2 : 3);
        }
        EXPECT_EQ(w.mismatches, 0);
        EXPECT_GT(w.checks, 1000);  // the trees hold checks of every kind to compare
    }
}

// History pruning and reductions by ratio, depth and node type (default threshold 11469).
TEST_F(PlanFixture, HistoryPruningAndReductions) {
    set("Futility Pruning", "false");
    set("Rebel Reductions", "false");
    // With futility and the Rebel reductions off, the history ratio alone decides the outcomes
    // below.
    search_settings_read();
    auto b = board_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Move quiet = move_of(b.get(), "a1b1");
    // The pruning limit is the threshold divided by half the even depth. At depth 4 it is 11469 /
    // 2 = 5734, so 5733 is pruned and 5734 searched; at depth 2 the divisor is 1 and the limit is
    // 11469 itself. Unreduced moves get nd = depth - 1.
    struct Case {
        int depth, node_type, ratio, searched;
        bool planned;
        int nd;
        bool reduced;
    } cases[] = {
        {4, NODE_CUT, 5733, 0, false, 0, false},   // below 11469 / 2
        {4, NODE_CUT, 5734, 0, true, 3, false},
        {3, NODE_ALL, 5733, 0, false, 0, false},   // odd depth counts as the next even one
        {2, NODE_ALL, 11468, 0, false, 0, false},
        {2, NODE_ALL, 11469, 0, true, 1, false},
        {4, NODE_PV, 0, 5, true, 3, false},        // never at PV nodes
        {10, NODE_CUT, 3000, 3, true, 7, true},    // two plies below depth 8
        {10, NODE_CUT, 3000, 2, true, 9, false},   // needs three searched moves
        {6, NODE_CUT, 5000, 3, true, 4, true},     // one ply at depth 7 and less
        {6, NODE_CUT, 9000, 3, true, 4, true},     // below the threshold: one ply
        {6, NODE_CUT, 12000, 3, true, 5, false},
    };
    for (const Case& c : cases) {
        NodeContext node = context(b.get(), c.depth, c.node_type, 0);
        node.history_ratio = c.ratio;
        node.searched = c.searched;
        // An impossible depth, so a plan that returns true without setting nd fails the
        // comparison.
        int nd = -99;
        bool reduced = false;
        bool planned = move_plan(&node, quiet, &nd, &reduced);
        EXPECT_EQ(planned, c.planned) << c.depth << " " << c.ratio;
        // For a pruned move the outputs carry no expectation, so they are compared only when the
        // move is to be searched.
        if (planned) {
            EXPECT_EQ(nd, c.nd) << c.depth << " " << c.ratio;
            EXPECT_EQ(reduced, c.reduced) << c.depth << " " << c.ratio;
        }
        EXPECT_EQ(node.best, SCORE_NONE);  // history pruning leaves best alone
    }
    // A threshold of 0 prunes and reduces nothing.
    set("History Threshold", "0");
    search_settings_read();
    // Depth 10, ratio 0 and five searched moves meet the conditions for a reduction under the
    // default threshold, yet no ratio is below a threshold of 0.
    NodeContext node = context(b.get(), 10, NODE_CUT, 0);
    node.history_ratio = 0;
    node.searched = 5;
    int nd;
    bool reduced;
    ASSERT_TRUE(move_plan(&node, quiet, &nd, &reduced));
    EXPECT_EQ(nd, 9);
    EXPECT_FALSE(reduced);
}

TEST_F(PlanFixture, ExtensionsComeFirst) {
    auto b = board_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    int nd;
    bool reduced;
    // A check is extended and so never pruned, even with the worst history.
    NodeContext node = context(b.get(), 4, NODE_CUT, 0);
    node.history_ratio = 0;
    node.searched = 5;
    ASSERT_TRUE(move_plan(&node, move_of(b.get(), "a1a8"), &nd, &reduced));
    EXPECT_EQ(nd, 4);
    // Beyond the extension ply limit it is an ordinary move.
    search_main.extension_ply_limit = 12;
    node = context(b.get(), 4, NODE_CUT, 0);
    node.ply = 12;
    node.history_ratio = 0;
    EXPECT_FALSE(move_plan(&node, move_of(b.get(), "a1a8"), &nd, &reduced));
    search_main.extension_ply_limit = 80;
    // A single reply is extended.
    node = context(b.get(), 4, NODE_CUT, 0);
    node.single_reply = true;
    node.history_ratio = 0;
    ASSERT_TRUE(move_plan(&node, move_of(b.get(), "a1b1"), &nd, &reduced));
    EXPECT_EQ(nd, 4);

    // At PV nodes: a pawn to the seventh rank and a recapture.
    auto p = board_of("4k3/8/3P4/8/8/8/8/4K3 w - - 0 1");
    node = context(p.get(), 5, NODE_PV, 0);
    ASSERT_TRUE(move_plan(&node, move_of(p.get(), "d6d7"), &nd, &reduced));  // also a check
    EXPECT_EQ(nd, 5);
    auto q = board_of("7k/8/8/8/8/3P4/8/K7 w - - 0 1");
    node = context(q.get(), 5, NODE_PV, 0);
    ASSERT_TRUE(move_plan(&node, move_of(q.get(), "d3d4"), &nd, &reduced));
    EXPECT_EQ(nd, 4);
    auto r = board_of("3rk3/8/8/8/8/8/1P6/3RK3 b - - 0 1");
    {
        MoveUndo undo;
        make_move(r.get(), move_of(r.get(), "d8d1"), &undo);  // rook takes rook
        node = context(r.get(), 5, NODE_PV, 0);
        ASSERT_TRUE(move_plan(&node, move_of(r.get(), "e1d1"), &nd, &reduced));
        EXPECT_EQ(nd, 5);
        node = context(r.get(), 5, NODE_CUT, 0);
        ASSERT_TRUE(move_plan(&node, move_of(r.get(), "e1d1"), &nd, &reduced));
        EXPECT_EQ(nd, 4);  // only at PV nodes
    }
}

TEST_F(PlanFixture, FutilityUsesTheMarginOfTheDepth) {
    set("Futility Pruning Depth", "6");
    set("Rebel Reductions", "false");
    set("History Threshold", "0");
    search_settings_read();
    auto b = board_of("4k3/8/8/3p4/8/8/8/R2QK3 w - - 0 1");
    int e = evaluate(&eval_caches, b.get(), 0, false, false);
    Move quiet = move_of(b.get(), "a1b1");
    Move capture = move_of(b.get(), "d1d5");
    struct Case {
        int depth, margin;
    } cases[] = {{1, 0}, {2, 200}, {3, 300}, {4, 100}, {6, 100}};
    for (const Case& c : cases) {
        int nd;
        bool reduced;
        // Just above the futile value: searched; the cached value includes the margin.
        NodeContext node = context(b.get(), c.depth, NODE_ALL, e + c.margin - 1);
        ASSERT_TRUE(move_plan(&node, quiet, &nd, &reduced)) << c.depth;
        EXPECT_EQ(node.eval_cache, e + c.margin) << c.depth;
        // At alpha: pruned, and best takes the futile value with an empty line.
        node = context(b.get(), c.depth, NODE_ALL, e + c.margin);
        EXPECT_FALSE(move_plan(&node, quiet, &nd, &reduced)) << c.depth;
        EXPECT_EQ(node.best, e + c.margin) << c.depth;
        EXPECT_EQ(node.pv[0], 0) << c.depth;
        // Captures and PV nodes are never futile.
        node = context(b.get(), c.depth, NODE_ALL, e + 5000);
        EXPECT_TRUE(move_plan(&node, capture, &nd, &reduced)) << c.depth;
        node = context(b.get(), c.depth, NODE_PV, e + 5000);
        EXPECT_TRUE(move_plan(&node, quiet, &nd, &reduced)) << c.depth;
    }
    // Beyond the futility depth nothing is pruned.
    int nd;
    bool reduced;
    NodeContext node = context(b.get(), 7, NODE_ALL, e + 5000);
    EXPECT_TRUE(move_plan(&node, quiet, &nd, &reduced));
}

TEST_F(PlanFixture, RebelReductionByMaterialMargin) {
    set("Futility Pruning", "false");
    set("History Threshold", "0");
    search_settings_read();
    auto b = board_of("4k3/8/8/3p4/8/8/8/R2QK3 w - - 0 1");  // white is 1400 up
    Move quiet = move_of(b.get(), "a1b1");
    // The reduction needs alpha to exceed the material balance by more than a margin that depends
    // on depth. At depth 5, 2101 - 1400 = 701 reduces and 700 does not; at depth 3 a gap of 501
    // and at depth 9 one of 1601 reduce. Depth 2 is not reduced even with a gap of 7600.
    struct Case {
        int depth, alpha, nd;
    } cases[] = {
        {5, 2101, 3}, {5, 2100, 4}, {3, 1901, 1}, {9, 3001, 7}, {12, 3000, 11}, {2, 9000, 1},
    };
    for (const Case& c : cases) {
        NodeContext node = context(b.get(), c.depth, NODE_CUT, c.alpha);
        int nd;
        bool reduced;
        ASSERT_TRUE(move_plan(&node, quiet, &nd, &reduced));
        EXPECT_EQ(nd, c.nd) << c.depth << " " << c.alpha;
        // The flag has to agree with the depth: set exactly when nd is less than the normal depth
        // - 1.
        EXPECT_EQ(reduced, nd < c.depth - 1) << c.depth << " " << c.alpha;
    }
}
