// The option registry's readers, in-process.
#include <gtest/gtest.h>

#include <climits>

#include "shell/shell.h"

namespace {
// Option values outlive a single test, so the defaults are restored on both sides. TearDown also
// runs after a failed ASSERT has left a test early.
struct OptionsRestore : ::testing::Test {
    void SetUp() override { option_defaults(); }
    void TearDown() override { option_defaults(); }
};
}  // namespace

// The range is applied on reading, not on setting: "abc" for Threads is kept as text, parses to 0
// and is raised to 1.
TEST_F(OptionsRestore, IntegerReadingClampsSpinsToTheirRange) {
    struct Case {
        const char* name;
        const char* value;
        int expected;
    } cases[] = {
        {"MultiPV", "0", 1},
        {"MultiPV", "11", 10},
        {"MultiPV", "-3", 1},
        {"NullMove Reduction", "-1", 1},
        {"Verification Reduction", "-3", 1},
        {"Quiescence Check Plies", "99", 5},
        {"Contempt Factor", "99999", 1000},
        {"Contempt Factor", "-99999", -1000},
        {"Bitbase pieces", "9", 4},
        {"Search Depth", "  12xyz", 12},
        {"Search Time", "abc", 0},
        {"Hash", "99999", 1024},
        {"Hash", "-5", -5},   // below 4 keeps its meaning for the table
        {"Hash", "abc", 0},
        {"Hash", "99999999999999999999", 1024},
        {"Futility Margin", "+250", 250},
        {"Threads", "0", 1},
        {"Threads", "-5", 1},
        {"Threads", "99999", 256},
        {"Threads", "abc", 1},
        {"Threads", "8", 8},
        {"UCI_Elo", "99999", 2200},
        {"UCI_Elo", "0", 1350},
    };
    for (const Case& c : cases) {
        // ASSERT rather than EXPECT, because option_int on an unknown name ends the process.
        ASSERT_TRUE(option_set(c.name, c.value));
        EXPECT_EQ(option_int(c.name), c.expected) << c.name << " = " << c.value;
        EXPECT_STREQ(option_get(c.name), c.value) << "stored as received";
    }
}

TEST(OptionReaders, IntegerParsingSaturates) {
    EXPECT_EQ(parse_int_saturating("99999999999999999999"), INT_MAX);
    EXPECT_EQ(parse_int_saturating("-99999999999999999999"), INT_MIN);
    // Both exact limits must come through unchanged; INT_MIN's magnitude does not fit a positive
    // int.
    EXPECT_EQ(parse_int_saturating("2147483647"), INT_MAX);
    EXPECT_EQ(parse_int_saturating("-2147483648"), INT_MIN);
    // Leading blanks are skipped and parsing ends at the first character after the digits.
    EXPECT_EQ(parse_int_saturating(" -17 3"), -17);
    EXPECT_EQ(parse_int_saturating("-"), 0);
}

TEST_F(OptionsRestore, BooleansAndNames) {
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {{"true", true}, {"TRUE", true}, {"Yes", true}, {"1", true},   {"on", false},
                 {"false", false}, {"0", false}, {"", false},    {"true ", false}};
    // The whole value must match, ignoring case, so the trailing blank in "true " makes it false.
    for (const Case& c : cases) {
        option_set("OwnBook", c.value);
        EXPECT_EQ(option_bool("OwnBook"), c.expected) << '"' << c.value << '"';
    }
    // This would also hold if both lookups gave null, which the next check rules out.
    EXPECT_EQ(option_find("hash"), option_find("HASH"));
    EXPECT_NE(option_find("Hash"), nullptr);
    EXPECT_EQ(option_find("Hash "), nullptr);
    EXPECT_FALSE(option_set("No Such Option", "1"));
    EXPECT_TRUE(string_equal_nocase("Fail High", "fail high"));
    EXPECT_FALSE(string_equal_nocase("Fail", "Fail High"));
}

TEST(OptionReaders, UnknownNameIsFatal) {
    // EXPECT_EXIT runs the call in a child process and matches the pattern against its stderr, so
    // the exit does not end the test run.
    EXPECT_EXIT(option_int("Nonexistent"), ::testing::ExitedWithCode(1),
                "option_get\\(\\): unknown option \"Nonexistent\"");
}
