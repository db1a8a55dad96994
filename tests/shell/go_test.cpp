// The go command's arguments and the time budget it derives from them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board_test_util.h"
#include "engine_process.h"
#include "search/search.h"
#include "shell/shell.h"

namespace {

struct BudgetCase {
    const char* line;
    int turn;
    const char* option;  // option set for this case, or nullptr
    const char* value;
    bool time_bounded;
    double target;
    double maximum;
    bool depth_bounded;
    int depth_bound;
    bool infinite;
};

const BudgetCase budget_cases[] = {
    // one minute, nothing else: 20 moves to go, 56 s available
    {"go wtime 60000", WHITE, nullptr, nullptr, true, 2.8, 28.0, false, 0, false},
    {"go wtime 60000", WHITE, "Ponder", "true", true, 3.5, 28.0, false, 0, false},
    {"go movetime 5000", WHITE, nullptr, nullptr, true, 25.0, 5.0, false, 0, false},
    {"go wtime 60000 movetime 1000", BLACK, "Search Time", "10", true, 50.0, 10.0, false, 0, false},
    {"go depth 12", WHITE, "Search Depth", "8", false, 0, 0, true, 8, false},
    {"go mate 3", WHITE, nullptr, nullptr, false, 0, 0, true, 5, false},
    {"go depth 0 mate 3", WHITE, nullptr, nullptr, false, 0, 0, true, 0, false},
    {"go depth -3 mate 2", WHITE, nullptr, nullptr, false, 0, 0, true, 3, false},
    {"go wtime 60000 movestogo 40", WHITE, nullptr, nullptr, true, 2.8, 28.0, false, 0, false},
    {"go wtime 60000 winc 1000 movestogo 1", WHITE, nullptr, nullptr, true, 56.0, 56.0, false, 0, false},
    {"go btime 60000 binc 2000", BLACK, nullptr, nullptr, true, 4.7, 47.0, false, 0, false},
    // half a second left: nothing available after the safety second
    {"go wtime 500", WHITE, nullptr, nullptr, true, 0.0, 0.0, false, 0, false},
    // the clock of the other side is no limit
    {"go wtime 60000 winc 2000", BLACK, nullptr, nullptr, false, 0, 0, false, 0, false},
    // a negative clock or move time is no time left, not "no limit"
    {"go wtime -5000", WHITE, nullptr, nullptr, true, 0.0, 0.0, false, 0, false},
    {"go movetime -20", WHITE, nullptr, nullptr, true, 0.0, 0.0, false, 0, false},
    {"go infinite", WHITE, nullptr, nullptr, false, 0, 0, false, 0, true},
    {"go ponder wtime 60000", WHITE, nullptr, nullptr, true, 2.8, 28.0, false, 0, true},
    {"go nodes 1000 searchmoves e2e4 d2d4", WHITE, nullptr, nullptr, false, 0, 0, false, 0, false},
    {"go  depth   7  ", WHITE, nullptr, nullptr, false, 0, 0, true, 7, false},
    {"go depth 4 depth 6", WHITE, nullptr, nullptr, false, 0, 0, true, 6, false},
    {"go depth x", WHITE, nullptr, nullptr, false, 0, 0, true, 0, false},
    // Move Overhead: the limits of a clock that much shorter, never of one below 1 ms
    {"go wtime 60500", WHITE, "Move Overhead", "500", true, 2.8, 28.0, false, 0, false},
    {"go btime 62000 binc 2000", BLACK, "Move Overhead", "2000", true, 4.7, 47.0, false, 0, false},
    {"go wtime 61000 winc 1000 movestogo 1", WHITE, "Move Overhead", "5000", true, 52.2, 52.2, false, 0, false},
    {"go wtime 1300 movestogo 1", WHITE, "Move Overhead", "300", true, 0.0, 0.0, false, 0, false},
    {"go wtime 200", WHITE, "Move Overhead", "500", true, 0.0, 0.0, false, 0, false},
    {"go movetime 5000", WHITE, "Move Overhead", "500", true, 25.0, 5.0, false, 0, false},
    {"go wtime 60000", WHITE, "Move Overhead", "99999", true, 2.5625, 25.625, false, 0, false},  // 5000
};

TEST(GoCommand, TimeBudgetAndLimits) {
    option_defaults();
    for (const BudgetCase& c : budget_cases) {
        SCOPED_TRACE(c.line);
        if (c.option) option_set(c.option, c.value);
        std::string text = c.line;
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        GoArgs args;
        go_args_read(line.data(), &args);
        search_reset();
        go_limits_fill(&args, c.turn);
        const SearchLimits& l = search_limits;
        EXPECT_EQ(l.time_bounded, c.time_bounded);
        if (c.time_bounded) {
            EXPECT_NEAR(l.time_target, c.target, 1e-9);
            EXPECT_NEAR(l.time_maximum, c.maximum, 1e-9);
        }
        EXPECT_EQ(l.depth_bounded, c.depth_bounded);
        if (c.depth_bounded) {
            EXPECT_EQ(l.depth_bound, c.depth_bound);
        }
        EXPECT_EQ(l.infinite, c.infinite);
        option_defaults();
    }
}

TEST(GoCommand, HugeArgumentsSaturate) {
    option_defaults();
    char line[] = "go wtime 99999999999999 winc 99999999999 movestogo 99999999999 mate 99999999999";
    GoArgs args;
    go_args_read(line, &args);
    search_reset();
    go_limits_fill(&args, WHITE);
    const SearchLimits& l = search_limits;
    double available = 2147483.647 * 0.95 - 1.0;
    EXPECT_TRUE(l.time_bounded);
    EXPECT_GT(l.time_target, 0.0);
    EXPECT_LE(l.time_target, available + 1e-6);
    EXPECT_LE(l.time_maximum, available + 1e-6);
    EXPECT_GE(l.time_maximum, l.time_target);
    EXPECT_TRUE(l.depth_bounded);
    EXPECT_GT(l.depth_bound, 63);  // no overflow into a negative bound
}

struct RootCase {
    const char* line;
    std::vector<std::string> moves;  // the root filter, in the order listed
    int64_t node_bound;              // 0: no node limit
    int depth_bound;                 // -1: no depth limit
};

TEST(GoCommand, NodeLimitAndSearchmoves) {
    option_defaults();
    board_test_tables();
    const RootCase cases[] = {
        {"go nodes 5000", {}, 5000, -1},
        {"go nodes 0", {}, 1, -1},     // no search does less than its first line
        {"go nodes -7", {}, 1, -1},
        {"go nodes 99999999999", {}, 99999999999LL, -1},
        {"go nodes 99999999999999999999999", {}, INT64_MAX, -1},
        {"go searchmoves e2e4", {"e2e4"}, 0, -1},
        {"go searchmoves g1f3 e2e4 g1f3 e2e4 depth 6", {"g1f3", "e2e4"}, 0, 6},
        {"go depth 3 searchmoves e2e5 a7a6 b1c3 nodes 70", {"b1c3"}, 70, 3},
        {"go searchmoves e2e5 e7e5 e1g1 e2e4q", {}, 0, -1},  // none legal: all moves
        {"go searchmoves depth 3", {}, 0, 3},
        // the list ends at the first word that is no move; the rest is read as usual
        {"go searchmoves d2d4 e2e4x g1f3 depth 2", {"d2d4"}, 0, 2},
        {"go searchmoves   a2a3  ", {"a2a3"}, 0, -1},
    };
    Board board = board_at(STARTPOS_FEN);
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Exactly as long as the line, so that a read past its end shows under the sanitizers.
        size_t size = strlen(c.line) + 1;
        std::unique_ptr<char[]> line(new char[size]);
        memcpy(line.get(), c.line, size);
        GoArgs args;
        go_args_read(line.get(), &args);
        search_reset();
        go_limits_fill(&args, WHITE);
        go_root_filter_fill(&args, &board);
        const SearchLimits& l = search_limits;
        EXPECT_EQ(l.node_bounded, c.node_bound > 0);
        if (c.node_bound > 0) {
            EXPECT_EQ(l.node_bound, c.node_bound);
        }
        EXPECT_EQ(l.depth_bounded, c.depth_bound >= 0);
        if (c.depth_bound >= 0) {
            EXPECT_EQ(l.depth_bound, c.depth_bound);
        }
        std::vector<std::string> listed;
        for (int i = 0; i < l.root_filter.count; i++) listed.push_back(move_text(Move(l.root_filter.moves[i])));
        EXPECT_EQ(listed, c.moves);
    }
}

TEST(GoCommand, MissingArgumentIsFatal) {
    for (const char* line : {"go depth", "go wtime 1000 winc", "go nodes", "go infinite movetime"}) {
        SCOPED_TRACE(line);
        RunResult r = run_binary(CORVANE_ENGINE, {}, std::string(line) + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "parse_go(): missing argument\n");
        for (const std::string& out : r.out) EXPECT_NE(out.rfind("bestmove", 0), 0u);
    }
}

}  // namespace
