// The PV report (score forms, order of MultiPV lines, bounds) and the bestmove line,
// driven directly on the driver's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search.h"
#include "shell/shell.h"

namespace {

// A newline closes a line rather than opening another, so "a\nb\n" gives two entries and empty
// text gives none. The size of the result is therefore the number of lines printed.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Text that ends without a newline still yields its last piece; at then passes the end and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Moves are parsed against a zeroed board with no men on it, so the lines in these tests need not
// be legal in any position.
Move mv(const char* text) {
    static Board empty{};
    return move_parse(&empty, text);
}

// The list must hold at least one move, since pv[0] also becomes the best move. Bound 3 is an
// exact score, 2 a lower bound and 1 an upper bound.
void set_slot(int index, int score, int bound, int depth, std::vector<const char*> pv) {
    MultiPvSlot& slot = search_main.pv_slots[index];
    slot.best_move = mv(pv[0]);
    slot.score = score;
    slot.bound = bound;
    slot.depth = depth;
    size_t n = 0;
    for (; n < pv.size(); n++) slot.pv[n] = mv(pv[n]);
    // A zero ends the line; without it, moves left from a longer earlier line would be read as
    // part of this one.
    slot.pv[n] = 0;
}

// Reports line `index` of `last + 1` and returns what was printed.
std::vector<std::string> report(int index, int last) {
    search_main.multipv_index = index;
    search_limits.multipv_last = last;
    // Capture starts just before the call and ends when the text is fetched, so each report sees
    // only its own output.
    testing::internal::CaptureStdout();
    pv_report(&search_main);
    return split_lines(testing::internal::GetCapturedStdout());
}

class PvReport : public testing::Test {
protected:
    void SetUp() override {
        search_reset();
        worker_search_reset(&search_main);
        // search_reset clears only the slot at the current multipv_index, and not its depth, so
        // every slot is wiped here to keep tests independent.
        for (MultiPvSlot& slot : search_main.pv_slots) slot = MultiPvSlot{};
        stopwatch_reset(&search_timer);
    }
};

TEST_F(PvReport, ScoreForms) {
    struct Case {
        // Mate scores count plies down from 30000 and are printed in moves, rounded up: 29997 is 3
        // plies away, so mate 2; -29996 is 4 plies away, so mate -2. At 256 plies away, 29744 is
        // already a plain centipawn score.
        int score;
        int bound;
        const char* expected;
    } cases[] = {
        {29999, 3, "score mate 1 time"},
        {29997, 3, "score mate 2 time"},
        {-29998, 3, "score mate -1 time"},
        {-29996, 3, "score mate -2 time"},
        {29744, 3, "score cp 29744 time"},
        {-29744, 3, "score cp -29744 time"},
        {35, 2, "score cp 35 lowerbound time"},
        {-12, 1, "score cp -12 upperbound time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        set_slot(0, c.score, c.bound, 3, {"e2e4", "e7e5", "e1e2"});
        std::vector<std::string> out = report(0, 0);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].rfind("info multipv 1 depth 3 seldepth 0 ", 0), 0u) << out[0];
        // The expected text runs on to "time", so a stray bound word after an exact score would
        // fail the match.
        EXPECT_NE(out[0].find(c.expected), std::string::npos) << out[0];
        EXPECT_NE(out[0].find(" nodes 0 pv e2e4 e7e5 e1e2"), std::string::npos) << out[0];
    }
}

TEST_F(PvReport, MultiPvLinesStayInScoreOrder) {
    // depth 1: nothing until the last line, then every line
    set_slot(0, 20, 3, 1, {"e2e4"});
    EXPECT_TRUE(report(0, 2).empty());
    set_slot(1, 10, 3, 1, {"d2d4"});
    EXPECT_TRUE(report(1, 2).empty());
    set_slot(2, 15, 3, 1, {"c2c4"});
    // The slots hold 20, 10 and 15, so the middle slot's d2d4 must come out last.
    std::vector<std::string> out = report(2, 2);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[0].find("multipv 1 depth 1 seldepth 0 score cp 20 "), std::string::npos) << out[0];
    EXPECT_NE(out[1].find("multipv 2 depth 1 seldepth 0 score cp 15 "), std::string::npos) << out[1];
    EXPECT_NE(out[2].find("pv d2d4"), std::string::npos) << out[2];

    // depth 2: the second line beats the first line's record and is printed first
    set_slot(0, 5, 3, 2, {"e2e4", "e7e5"});
    // From depth 2 on, both lines are printed even though slot 1 still holds its depth 1 result.
    out = report(0, 1);
    ASSERT_EQ(out.size(), 2u);
    set_slot(1, 40, 3, 2, {"g1f3", "g8f6"});
    out = report(1, 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NE(out[0].find("multipv 1 depth 2 seldepth 0 score cp 40 "), std::string::npos) << out[0];
    EXPECT_NE(out[0].find("pv g1f3 g8f6"), std::string::npos) << out[0];
    EXPECT_NE(out[1].find("multipv 2 depth 2 seldepth 0 score cp 5 "), std::string::npos) << out[1];
}

TEST_F(PvReport, FallingScoreIsNoticed) {
    search_main.previous_score = 100;
    search_control.easy_move = true;
    search_control.time_is_up = true;
    // A fall of 49 from the previous score of 100 is tolerated; the fall of 50 below is the first
    // that counts, and it also withdraws easy_move and time_is_up.
    set_slot(0, 51, 3, 2, {"e2e4"});
    report(0, 0);
    EXPECT_FALSE(search_main.score_dropped);
    EXPECT_TRUE(search_control.easy_move);
    set_slot(0, 50, 3, 2, {"e2e4"});
    report(0, 0);
    EXPECT_TRUE(search_main.score_dropped);
    EXPECT_FALSE(search_control.easy_move);
    EXPECT_FALSE(search_control.time_is_up);
    // depth 1 results never count as a drop
    search_main.score_dropped = false;
    set_slot(0, -500, 3, 1, {"e2e4"});
    report(0, 0);
    EXPECT_FALSE(search_main.score_dropped);
}

TEST_F(PvReport, BestmoveAndPonder) {
    tt_init(&trans_table);
    struct Case {
        std::vector<const char*> pv;
        const char* expected;
    } cases[] = {
        {{"e2e4", "e7e5", "g1f3"}, "bestmove e2e4 ponder e7e5"},
        {{"e2e4"}, "bestmove e2e4"},
        {{"e7e8q", "a2a1n"}, "bestmove e7e8q ponder a2a1n"},
    };
    search_main.root_moves.count = 5;
    for (const Case& c : cases) {
        set_slot(0, 0, 3, 4, c.pv);
        testing::internal::CaptureStdout();
        report_final();
        std::vector<std::string> out = split_lines(testing::internal::GetCapturedStdout());
        // The bestmove line comes last and is compared whole, so a one-move line must not leave a
        // trailing "ponder".
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].rfind("info time ", 0), 0u) << out[0];
        EXPECT_EQ(out[1].rfind("info hashfull ", 0), 0u) << out[1];
        EXPECT_EQ(out[2], c.expected);
    }
    // a null move in second place is no ponder move
    set_slot(0, 0, 3, 4, {"e2e4"});
    // set_slot put the terminator here, so the null move overwrites it and a new zero must follow.
    search_main.pv_slots[0].pv[1] = MOVE_NULL;
    search_main.pv_slots[0].pv[2] = 0;
    testing::internal::CaptureStdout();
    report_final();
    EXPECT_EQ(split_lines(testing::internal::GetCapturedStdout()).back(), "bestmove e2e4");
}

}  // namespace
