// Move ordering: the picker's stages on crafted positions, scores, sort and history updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "search_test_util.h"

namespace {

// The main thread's tables, as the search would use them.
OrderingTables& ordering = search_main.ordering;

struct PickerFixture : ::testing::Test {
    void SetUp() override { search_test_setup(); }
};

std::set<int> legal_set(Board* board) {
    MoveList list;
    generate_legal(&list, board);
    return std::set<int>(list.moves, list.moves + list.count);
}

std::vector<std::string> names(const std::vector<int>& moves) {
    std::vector<std::string> out;
    for (int m : moves) out.push_back(move_text(m));
    return out;
}

}  // namespace

// Table move, good captures by victim and attacker, killers, quiet moves by history,
// losing captures last.
TEST_F(PickerFixture, MainSequenceEmitsEveryLegalMoveOnceInStageOrder) {
    auto b = board_of("4k3/8/2p5/3n4/4P1p1/2N2p2/8/3QK3 w - - 0 1");
    Board* board = b.get();
    const int ply = 5;
    ordering.killers[ply][0] = move_of(board, "d1a4");
    ordering.killers[ply][1] = move_of(board, "c3d5");  // was quiet once, a capture now
    ordering.killers[ply - 2][0] = move_of(board, "e1f2");
    ordering.history[history_index(move_of(board, "d1d4"), board)] = 500;
    ordering.history[history_index(move_of(board, "c3e2"), board)] = 300;

    CheckInfo checks;
    ASSERT_EQ(board_checkers(board, &checks), 0);
    MovePicker picker;
    picker_init(&picker, &ordering, board, &checks, ply, move_of(board, "c3b5"));
    std::vector<int> moves = picker_drain(&picker);

    std::set<int> legal = legal_set(board);
    std::set<int> emitted(moves.begin(), moves.end());
    EXPECT_EQ(emitted.size(), moves.size()) << "a move was offered twice";
    EXPECT_EQ(emitted, legal);

    std::vector<std::string> text = names(moves);
    ASSERT_GE(text.size(), 9u);
    std::vector<std::string> head(text.begin(), text.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"c3b5", "e4d5", "c3d5", "d1a4", "e1f2", "d1d4", "c3e2"}));
    std::vector<std::string> tail(text.end() - 2, text.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"d1d5", "d1f3"}));
    // Between them only quiet moves, all with history 0, in generation order.
    for (size_t i = 7; i + 2 < moves.size(); i++) {
        EXPECT_EQ(board->squares[move_to_square(Move(moves[i]))], EMPTY) << text[i];
        EXPECT_EQ(ordering.history[history_index(moves[i], board)], 0) << text[i];
    }
}

TEST_F(PickerFixture, QuietStageReportsTheHistoryRatio) {
    auto b = board_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Board* board = b.get();
    Move rook = move_of(board, "a1a5");
    int index = history_index(rook, board);
    ordering.history_hits[index] = 3;
    ordering.history_tries[index] = 12;
    CheckInfo checks;
    board_checkers(board, &checks);
    MovePicker picker;
    picker_init(&picker, &ordering, board, &checks, 1, rook);
    ASSERT_EQ(picker_next(&picker), rook);
    EXPECT_EQ(picker.history_ratio, 16384);  // not from the quiet stage
    while (Move m = picker_next(&picker)) {
        int i = history_index(m, board);
        EXPECT_EQ(picker.history_ratio, ordering.history_hits[i] * 16384 / ordering.history_tries[i]);
    }
    ordering.history_hits[index] = 3;
    picker_init(&picker, &ordering, board, &checks, 1, 0);
    bool seen = false;
    while (Move m = picker_next(&picker))
        if (m == rook) {
            seen = true;
            EXPECT_EQ(picker.history_ratio, 4096);
        }
    EXPECT_TRUE(seen);
}

TEST_F(PickerFixture, IllegalTableMoveIsSkipped) {
    // The rook on e2 is pinned; a1a2 has no man on its origin.
    auto b = board_of("4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1");
    Board* board = b.get();
    CheckInfo checks;
    board_checkers(board, &checks);
    for (const char* bad : {"e2d2", "a1a2", "e1e3"}) {
        MovePicker picker;
        picker_init(&picker, &ordering, board, &checks, 1, move_of(board, bad));
        std::vector<int> moves = picker_drain(&picker);
        std::set<int> emitted(moves.begin(), moves.end());
        EXPECT_EQ(emitted.size(), moves.size()) << bad;
        EXPECT_EQ(emitted, legal_set(board)) << bad;
        EXPECT_EQ(emitted.count(move_of(board, bad)), 0u) << bad;
    }
}

TEST_F(PickerFixture, EvasionsComeSortedWithTheTableMoveFirst) {
    // The rook on e8 checks; knight and queen can take it, bishop, queen and knight can block.
    auto b = board_of("4r1k1/2N5/8/1Q6/8/8/3B4/4K3 w - - 0 1");
    Board* board = b.get();
    const int ply = 4;
    ordering.killers[ply][0] = move_of(board, "e1f2");
    CheckInfo checks;
    ASSERT_EQ(board_checkers(board, &checks), 1);
    MovePicker picker;
    picker_init(&picker, &ordering, board, &checks, ply, move_of(board, "d2e3"));
    std::vector<int> moves = picker_drain(&picker);
    std::set<int> emitted(moves.begin(), moves.end());
    EXPECT_EQ(emitted.size(), moves.size());
    EXPECT_EQ(emitted, legal_set(board));
    std::vector<std::string> text = names(moves);
    ASSERT_GE(text.size(), 4u);
    std::vector<std::string> head(text.begin(), text.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"d2e3", "c7e8", "b5e8", "e1f2"}));
}

TEST_F(PickerFixture, QuiescenceTakesGoodCapturesQueenPromotionsAndSafeChecks) {
    // gxh8=Q is the one good capture: Qxd5 loses the queen, g8=Q is taken by the rook,
    // under-promotions are dropped. Qa4+ is a safe check, Qh5+ is not.
    auto b = board_of("4k2r/6P1/4p3/3p4/8/8/8/K2Q4 w - - 0 1");
    Board* board = b.get();
    MovePicker picker;
    picker_init_quiesce(&picker, board, false, false);
    EXPECT_EQ(names(picker_drain(&picker)), (std::vector<std::string>{"g7h8q"}));
    picker_init_quiesce(&picker, board, false, true);
    EXPECT_EQ(names(picker_drain(&picker)), (std::vector<std::string>{"g7h8q", "d1a4"}));
}

TEST_F(PickerFixture, QuiescenceEvasionsAreFilteredForLegality) {
    // The bishop on d2 is pinned by the bishop on a5, so it cannot block on e3.
    auto b = board_of("4r1k1/2N5/8/bQ6/8/8/3B4/4K3 w - - 0 1");
    Board* board = b.get();
    MovePicker picker;
    picker_init_quiesce(&picker, board, true, true);
    std::vector<int> moves = picker_drain(&picker);
    std::set<int> emitted(moves.begin(), moves.end());
    EXPECT_EQ(emitted, legal_set(board));
    EXPECT_EQ(emitted.count(move_of(board, "d2e3")), 0u);
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(move_text(moves[0]), "c7e8");  // captures first, by victim and attacker
    EXPECT_EQ(move_text(moves[1]), "b5e8");
}

TEST(MoveSort, DescendingAndStable) {
    MoveList list;
    const int values[] = {5, -3, 5, 12, -32768, 5, 12, 0};
    list.count = 8;
    for (int i = 0; i < 8; i++) {
        list.moves[i] = uint16_t(100 + i);
        list.values[i] = int16_t(values[i]);
    }
    movelist_sort(&list);
    const int order[] = {103, 106, 100, 102, 105, 107, 101, 104};
    for (int i = 0; i < 8; i++) EXPECT_EQ(list.moves[i], order[i]) << i;
}

TEST_F(PickerFixture, CaptureJudgement) {
    struct Case {
        const char* fen;
        const char* move;
        bool good;
        int order;
    } cases[] = {
        {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", true, 1},        // undefended pawn
        {"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", false, 1},     // defended pawn
        {"4k3/8/4p3/3q4/8/8/8/3RK3 w - - 0 1", "d1d5", true, 26},     // bigger victim
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true, 5},       // en passant
        {"6k1/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", false, -4},        // under-promotion
        {"r5k1/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", false, -1},      // queen push into a rook
        {"r5k1/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", true, 23},       // queen promotion taking
    };
    for (const Case& c : cases) {
        auto b = board_of(c.fen);
        Move m = move_of(b.get(), c.move);
        EXPECT_EQ(capture_not_losing(m, b.get()), c.good) << c.fen << " " << c.move;
        EXPECT_EQ(capture_order_value(m, b.get()), c.order) << c.fen << " " << c.move;
    }
}

TEST_F(PickerFixture, HistoryUpdateKillersAndCounters) {
    auto b = board_of("4k3/8/8/3p4/8/8/8/R2QK3 w - - 0 1");
    Board* board = b.get();
    Move a = move_of(board, "a1a5"), c = move_of(board, "d1c2"), capture = move_of(board, "d1d5");
    Move searched[2] = {c, capture};

    history_update(&ordering, board, a, 3, 7, true, searched, 2);
    EXPECT_EQ(ordering.killers[7][0], a);
    EXPECT_EQ(ordering.history[history_index(a, board)], 9);
    EXPECT_EQ(ordering.history_hits[history_index(a, board)], 2);
    EXPECT_EQ(ordering.history_tries[history_index(a, board)], 2);
    EXPECT_EQ(ordering.history_tries[history_index(c, board)], 2);  // tried before the best move
    EXPECT_EQ(ordering.history_hits[history_index(c, board)], 1);
    EXPECT_EQ(ordering.history_tries[history_index(capture, board)], 1);  // captures are not counted

    // Not a fail high: killers and history only. The old first killer moves down.
    history_update(&ordering, board, c, 2, 7, false, nullptr, 0);
    EXPECT_EQ(ordering.killers[7][0], c);
    EXPECT_EQ(ordering.killers[7][1], a);
    EXPECT_EQ(ordering.history_tries[history_index(c, board)], 2);
    // The same first killer again does not push the second one out.
    history_update(&ordering, board, c, 2, 7, false, nullptr, 0);
    EXPECT_EQ(ordering.killers[7][1], a);
    // A capture as best move changes nothing.
    history_update(&ordering, board, capture, 5, 7, true, nullptr, 0);
    EXPECT_EQ(ordering.killers[7][0], c);
    EXPECT_EQ(ordering.history[history_index(capture, board)], 0);

    // Past 16383 the whole table is halved, rounding up.
    ordering.history[history_index(c, board)] = 16383;
    ordering.history[5] = 7;
    history_update(&ordering, board, c, 2, 7, false, nullptr, 0);
    EXPECT_EQ(ordering.history[history_index(c, board)], (16383 + 4 + 1) / 2);
    EXPECT_EQ(ordering.history[5], 4);

    // 16384 tries halve both counters of that index.
    int i = history_index(a, board);
    ordering.history_tries[i] = 16383;
    ordering.history_hits[i] = 9000;
    history_add_try(&ordering, a, board);
    EXPECT_EQ(ordering.history_tries[i], 8192);
    EXPECT_EQ(ordering.history_hits[i], 4500);
}

// The capture generator writes each move's order value as it goes; over the move trees of the
// perft positions (promotions, under-promotions and captures by every man) it must be the
// value capture_order_value gives.
TEST_F(PickerFixture, GeneratedCaptureValuesAreTheOrderValues) {
    struct Walk {
        int captures = 0;
        int mismatches = 0;
        void visit(Board* b, int depth) {
            MoveList list;
            list.count = 0;
            generate_captures(&list, b);
            for (int i = 0; i < list.count; i++) {
                captures++;
                if (list.values[i] != capture_order_value(list.moves[i], b) && mismatches++ < 5)
                    ADD_FAILURE() << move_text(list.moves[i]) << " valued " << list.values[i];
            }
            if (depth == 0) return;
            generate_legal(&list, b);
            for (int i = 0; i < list.count; i++) {
                MoveUndo undo;
                make_move(b, list.moves[i], &undo);
                visit(b, depth - 1);
                unmake_move(b, list.moves[i], &undo);
            }
        }
    } walk;
    const std::vector<PerftCase> cases = perft_cases();
    ASSERT_FALSE(cases.empty());
    for (const PerftCase& c : cases) {
        Board b = board_at(c.fen);
        walk.visit(&b, 2);
    }
    EXPECT_EQ(walk.mismatches, 0);
    EXPECT_GT(walk.captures, 10000);
}
