#include <gtest/gtest.h>

#include <algorithm>

#include "engine_process.h"

TEST(EvalTool, PrintsTheEvaluationLast) {
    RunResult r = run_binary(CORVANE_TOOL, {"eval", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "b", "KQkq", "-", "0", "1"}, "");
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), "eval 10");
}

TEST(EvalTool, OptionsApplyBeforeTheTablesAreBuilt) {
    // Contempt 25: the knight side's score scales to 0, below the draw score: 0 + 1.
    RunResult r = run_binary(CORVANE_TOOL,
                             {"eval", "--setoption", "Contempt Factor=25", "k7/8/8/8/8/8/8/4K1N1 w - - 0 1"}, "");
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), "eval 1");
    // A piece value changes the material facts the evaluation is built from.
    RunResult v = run_binary(CORVANE_TOOL,
                             {"eval", "--setoption", "Opening Knight Value=400", "k7/8/8/8/8/8/8/4K1N1 w - - 0 1"}, "");
    EXPECT_NE(std::find(v.out.begin(), v.out.end(), "material opening 400 endgame 315 phase 245"), v.out.end());
    // The contempt shorthand sets the same option.
    RunResult c = run_binary(CORVANE_TOOL, {"eval", "--contempt", "25", "k7/8/8/8/8/8/8/4K1N1 w - - 0 1"}, "");
    ASSERT_FALSE(c.out.empty());
    EXPECT_EQ(c.out.back(), "eval 1");
}

TEST(EvalTool, ArgumentsAndErrors) {
    // Without a FEN: the start position.
    RunResult start = run_binary(CORVANE_TOOL, {"eval"}, "");
    EXPECT_EQ(start.status, 0);
    ASSERT_FALSE(start.out.empty());
    EXPECT_EQ(start.out.back(), "eval 10");
    EXPECT_EQ(run_binary(CORVANE_TOOL, {"eval", "--setoption", "No Such Option=1", "8/8/8/8/8/8/8/K6k w - -"}, "").status, 2);
    EXPECT_EQ(run_binary(CORVANE_TOOL, {"eval", "--setoption", "Contempt Factor"}, "").status, 2);
    // A malformed FEN ends through the engine's own fatal error.
    RunResult bad = run_binary(CORVANE_TOOL, {"eval", "xyz"}, "");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("board_from_fen(): bad FEN"), std::string::npos);
}
