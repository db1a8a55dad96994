// Bitbases through the real binaries: the stand-in library is found by the
// platform's library search (LD_LIBRARY_PATH), bound, loaded and probed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

const std::string with_fake = std::string("LD_LIBRARY_PATH=") + CORVANE_FAKE_EGBB_DIR;
const std::string with_noprobe = std::string("LD_LIBRARY_PATH=") + CORVANE_FAKE_EGBB_NOPROBE_DIR;
const std::string with_nothing = std::string("LD_LIBRARY_PATH=") + CORVANE_BUILD_DIR + "/no-such-dir";

// The engine's start-up lines, up to and including the bitbase line.
std::vector<std::string> startup_lines(const std::string& library_path) {
    RunResult r = run_binary("/usr/bin/env", {library_path, CORVANE_ENGINE}, "quit\n");
    EXPECT_EQ(r.status, 0);
    return r.out;
}

struct ToolEval {
    std::vector<std::string> out;
    int score = 0;
    bool found = false;
};

ToolEval tool_eval(const std::string& library_path, const std::string& fen, int contempt = 0) {
    RunResult r = run_binary("/usr/bin/env",
                             {library_path, CORVANE_TOOL, "eval", "--contempt", std::to_string(contempt), fen}, "");
    ToolEval e;
    e.out = r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& l : r.out)
        if (l.rfind("eval ", 0) == 0) {
            e.score = std::stoi(l.substr(5));
            e.found = true;
        }
    EXPECT_TRUE(e.found) << fen;
    return e;
}

TEST(Bitbase, EngineStartupReportsTheLibrary) {
    EXPECT_TRUE(has_line(startup_lines(with_fake), "Bitbase loaded"));
    EXPECT_FALSE(has_line(startup_lines(with_fake), "Bitbase not loaded"));
    EXPECT_TRUE(has_line(startup_lines(with_noprobe), "Bitbase not loaded"));
    EXPECT_TRUE(has_line(startup_lines(with_nothing), "Bitbase not loaded"));
}

TEST(Bitbase, ProbeResultsReachTheEvaluation) {
    const struct {
        const char* what;
        const char* fen;
        int contempt;
        int score;
    } cases[] = {
        // The library's score for the side to move is returned as it stands.
        {"score, white to move", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 1234},
        {"score, black to move", "4k3/8/8/8/8/8/8/R3K3 b - - 0 1", 0, -1234},
        // A draw answer gives the contempt score.
        {"draw", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 25, 25},
        {"draw, black to move", "4k3/8/8/8/8/8/8/1N2K3 b - - 0 1", -40, -40},
        // Out-of-range answers are clamped short of the mate scores.
        {"too large", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0, 29744},
        {"too small", "2b1k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, -29744},
        // Side, king squares and men in scan order reach the library: e2 pawn, e1 and e8
        // kings, black to move: 1 + 1 + 2 * 4 + 128 * 60.
        {"arguments: side and kings", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 0, 7690},
        // Black pawn b3 (17) scanned before the white knight h7 (55): 1 + 17 + 64 * 55.
        {"arguments: two men", "4k3/7N/8/8/8/1p6/8/4K3 w - - 0 1", 0, 3538},
    };
    for (const auto& c : cases) {
        ToolEval e = tool_eval(with_fake, c.fen, c.contempt);
        EXPECT_TRUE(has_line(e.out, "Bitbase loaded")) << c.what;
        EXPECT_EQ(e.score, c.score) << c.what;
        // Without the library the same position evaluates differently.
        EXPECT_NE(tool_eval(with_nothing, c.fen, c.contempt).score, c.score) << c.what;
    }
}

TEST(Bitbase, EngineSearchUsesTheLibrary) {
    // Every leaf after a rook move is still king and rook against king, which the
    // library scores 1234 for white: the engine's own start-up bound it.
    RunResult r = run_binary("/usr/bin/env", {with_fake, CORVANE_ENGINE},
                             "position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1\ngo depth 2\nquit\n");
    EXPECT_EQ(r.status, 0);
    bool scored = false;
    for (const auto& l : r.out)
        if (l.rfind("info multipv 1 depth 2 ", 0) == 0) {
            EXPECT_NE(l.find(" score cp 1234 "), std::string::npos) << l;
            scored = true;
        }
    EXPECT_TRUE(scored);
}

TEST(Bitbase, UnknownAnswersAndMissingExportsLeaveTheEvaluation) {
    const char* queen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";  // the library does not know it
    const int normal = tool_eval(with_nothing, queen).score;
    EXPECT_EQ(tool_eval(with_fake, queen).score, normal);

    const char* rook = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    ToolEval e = tool_eval(with_noprobe, rook);
    EXPECT_TRUE(has_line(e.out, "Bitbase not loaded"));
    EXPECT_EQ(e.score, tool_eval(with_nothing, rook).score);
}

TEST(Bitbase, ThreeMenAreNotProbedWithTheDefaultLimit) {
    // King, rook and two pawns against king: one man too many for "Bitbase pieces" 4.
    const char* fen = "4k3/8/8/8/8/8/3PP3/R3K3 w - - 0 1";
    EXPECT_EQ(tool_eval(with_fake, fen).score, tool_eval(with_nothing, fen).score);
}

}  // namespace
