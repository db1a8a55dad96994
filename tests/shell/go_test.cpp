// The go command's arguments and the time budget it derives from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
