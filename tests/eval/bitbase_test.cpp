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

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l == text) return true;
    return false;
}

TEST(Bitbase, EngineStartupReportsTheLibrary) {
    EXPECT_TRUE(has_line(startup_lines(with_fake), "Bitbase loaded"));
    EXPECT_FALSE(has_line(startup_lines(with_fake), "Bitbase not loaded"));
    EXPECT_TRUE(has_line(startup_lines(with_noprobe), "Bitbase not loaded"));
    EXPECT_TRUE(has_line(startup_lines(with_nothing), "Bitbase not loaded"));
}

}  // namespace
