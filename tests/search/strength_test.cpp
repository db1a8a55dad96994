// Playing levels in-process: the plan a go line gets and the choice among root lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "search/search_test_util.h"

namespace {

// Each test sets the level options, has a go line parsed and the limits filled from it, and checks
// the resulting plan. plan_for returns a copy of the global strength_plan, while search_limits and
// search_main keep what its latest call left there, so checks on those two depend on call order.
// TearDown puts the option defaults back so that no level leaks into later tests. The line-choice
// test needs no fixture, since strength_pick gets all its input as arguments.
struct LevelRestore : ::testing::Test {
    void SetUp() override { option_defaults(); }
    void TearDown() override {
        option_defaults();
        search_reset();
    }
    // The plan of `go_line` with the given level options.
    StrengthPlan plan_for(const char* limit, const char* elo, const char* go_line) {
        option_set("UCI_LimitStrength", limit);
        option_set("UCI_Elo", elo);
        std::string text = go_line;
        // go_args_read takes a writable, NUL-terminated buffer, so the literal is copied first.
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        GoArgs args;
        go_args_read(line.data(), &args);
        search_reset();
        // The side is WHITE, so wtime is the clock that counts in these go lines.
        go_limits_fill(&args, WHITE);
        return strength_plan;
    }
};

TEST_F(LevelRestore, PlanIsOffForFullStrengthAndForAnalysis) {
    EXPECT_FALSE(plan_for("false", "1400", "go wtime 60000").active);
    EXPECT_FALSE(plan_for("true", "1400", "go infinite").active);
    EXPECT_FALSE(plan_for("true", "1400", "go mate 3").active);
    // Reads the interval left by the last plan_for call, the "go mate 3" one.
    EXPECT_EQ(search_main.poll_interval, 10000) << "full strength keeps its polling";
    EXPECT_TRUE(plan_for("true", "1400", "go ponder wtime 60000").active) << "pondering is part of the game";
    EXPECT_TRUE(plan_for("true", "1400", "go depth 5").active);
}

TEST_F(LevelRestore, RatingIsClampedAndSetsBudgetAndChoice) {
    EXPECT_EQ(plan_for("true", "99999", "go depth 5").elo, 2200);
    EXPECT_EQ(plan_for("true", "-5", "go depth 5").elo, 1350);
    // The budget varies per move by at most 30%; ratings 400 apart never overlap.
    int64_t previous_most = 0;
    // Starting values high enough for the first rating to pass; from then on both must strictly
    // fall as the rating rises.
    int previous_temperature = 1000, previous_margin = 10000;
    for (const char* elo : {"1350", "1800", "2200"}) {
        int64_t least = INT64_MAX, most = 0;
        for (int i = 0; i < 40; i++) {
            StrengthPlan p = plan_for("true", elo, "go depth 5");
            least = std::min(least, p.node_budget);
            most = std::max(most, p.node_budget);
            EXPECT_GE(p.lines, 1);
            // An eighth of the budget, but with a floor of 32: a budget of 800 allows at most 100,
            // one of 160 allows 32 rather than 20.
            EXPECT_LE(search_main.poll_interval, std::max<int64_t>(32, p.node_budget / 8));
        }
        // The smallest of 40 budgets must beat the largest of the rating before, so the ranges
        // cannot touch.
        EXPECT_GT(least, previous_most) << elo;
        EXPECT_LT(least, most) << elo << ": the budget should vary between moves";
        previous_most = most;
        StrengthPlan p = plan_for("true", elo, "go depth 5");
        EXPECT_LT(p.temperature, previous_temperature) << elo;
        EXPECT_LT(p.margin, previous_margin) << elo;
        previous_temperature = p.temperature;
        previous_margin = p.margin;
    }
}

TEST_F(LevelRestore, PaceIsHalfTheTargetWithinTheHardLimit) {
    struct Case {
        const char* go;
        // In seconds, while go lines give milliseconds.
        double pace;
    } cases[] = {
        {"go wtime 60000", 1.4},      // target 2.8 s
        {"go movetime 2000", 2.0},    // the hard limit
        {"go wtime 500", 0.0},        // nothing available
        {"go depth 8", 0.0},          // no clock: no reason to wait
    };
    for (const Case& c : cases) EXPECT_NEAR(plan_for("true", "1600", c.go).pace_time, c.pace, 1e-9) << c.go;
    // Still the limits of the last case, "go depth 8", which has no clock.
    EXPECT_NEAR(search_limits.time_target, 0.0, 1e-9);
    plan_for("true", "1600", "go wtime 60000");
    EXPECT_NEAR(search_limits.time_target, 2.8, 1e-9) << "levels below the top think as full strength does";
    // The top level may think up to half as long again, within the same hard limit.
    EXPECT_NEAR(plan_for("true", "2200", "go wtime 60000").pace_time, 1.4, 1e-9);
    // 2.8 s and half again is 4.2 s, yet the pace above stays at half of the 2.8 s.
    EXPECT_NEAR(search_limits.time_target, 4.2, 1e-9);
    EXPECT_NEAR(search_limits.time_maximum, 28.0, 1e-9);
}

TEST(LevelPick, NeverPicksALineBeyondTheMarginAndSpreadsAmongCloseOnes) {
    struct Case {
        std::vector<int> values;
        int temperature, margin;
        // False means never picked in the whole sweep, true at least once. In the first case the
        // best is 50 and the margin 100, so -300 is out and 40 and 45 stay in.
        std::vector<bool> allowed;
    } cases[] = {
        {{50, 40, -300, 45}, 40, 100, {true, true, false, true}},
        {{-200, 100, 90, -29990}, 60, 250, {false, true, true, false}},  // best need not come first
        {{29995, 29991, 800}, 60, 250, {true, true, false}},            // mates: the longer one still mates
        {{10, 9, 8}, 0, 250, {true, false, false}},                     // no spread: always the best
        {{-29990}, 60, 250, {true}},
    };
    for (const Case& c : cases) {
        int n = int(c.values.size());
        std::vector<int> picked(n, 0);
        for (int i = 0; i < 1000; i++) {
            // The last argument steps evenly from 0 to 0.999 in place of a random number, which
            // makes the counts repeatable.
            int k = strength_pick(c.values.data(), n, c.temperature, c.margin, i / 1000.0);
            // ASSERT, not EXPECT: a bad index must stop the test before it is used on picked.
            ASSERT_GE(k, 0);
            ASSERT_LT(k, n);
            picked[k]++;
        }
        for (int k = 0; k < n; k++) {
            if (!c.allowed[k]) EXPECT_EQ(picked[k], 0) << "line " << k << " of case " << c.values[0];
            else EXPECT_GT(picked[k], 0) << "line " << k << " of case " << c.values[0];
        }
    }
    // Closer lines are chosen more often than worse ones.
    std::vector<int> values = {0, -10, -80};
    // With a margin of 200 even -80 stays eligible, so only the temperature sets the frequencies.
    int counts[3] = {};
    for (int i = 0; i < 1000; i++) counts[strength_pick(values.data(), 3, 40, 200, i / 1000.0)]++;
    EXPECT_GT(counts[0], counts[1]);
    EXPECT_GT(counts[1], counts[2]);
}

}  // namespace
