// `corvane_x64 bench`, run as testing frameworks run it: the real binary, its output and
// exit status, several copies at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace {

const std::regex closing_line("([0-9]+) nodes ([0-9]+) nps");
const std::regex position_line("position +([0-9]+) nodes ([0-9]+)");

std::string pinned_signature() {
    std::ifstream file(std::string(CORVANE_TEST_DATA) + "/../../bench-signature");
    std::string text;
    file >> text;
    return text;
}

// The node total of a bench run's closing line; checks the lines before it on the way.
std::string bench_nodes(const RunResult& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (run.out.empty()) return "";
    std::smatch m;
    if (!std::regex_match(run.out.back(), m, closing_line)) {
        ADD_FAILURE() << "closing line: " << run.out.back();
        return "";
    }
    // Every other line is a position's count, and they add up to the total.
    long long sum = 0;
    for (size_t i = 0; i + 1 < run.out.size(); i++) {
        std::smatch p;
        EXPECT_TRUE(std::regex_match(run.out[i], p, position_line)) << run.out[i];
        if (p.size() == 3) sum += std::stoll(p[2]);
    }
    EXPECT_EQ(std::to_string(sum), m[1].str());
    EXPECT_EQ(run.out.size(), 31u) << "30 positions and the closing line";
    return m[1];
}

}  // namespace

// The default depth searches exactly the pinned signature, and the search's own lines
// (info, bestmove) stay out of the output; input is not read.
TEST(BenchCommand, DefaultDepthSearchesTheSignature) {
    RunResult run = run_binary(CORVANE_ENGINE, {"bench"}, "uci\nquit\n");
    EXPECT_EQ(bench_nodes(run), pinned_signature());
}

// OpenBench runs one bench per worker thread at once: no copy may disturb another (no file
// written, no shared state), and each counts the same nodes.
TEST(BenchCommand, ConcurrentCopiesAgreeAndWriteNoFiles) {
    char dir_template[] = "/tmp/corvane_bench_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    char saved_dir[4096];
    ASSERT_NE(getcwd(saved_dir, sizeof saved_dir), nullptr);
    ASSERT_EQ(chdir(dir_template), 0);
    std::vector<RunResult> runs(3);
    std::vector<std::thread> copies;
    for (RunResult& run : runs)
        copies.emplace_back([&run] { run = run_binary(CORVANE_ENGINE, {"bench", "7"}, ""); });
    for (std::thread& copy : copies) copy.join();
    ASSERT_EQ(chdir(saved_dir), 0);

    std::string first = bench_nodes(runs[0]);
    EXPECT_FALSE(first.empty());
    for (const RunResult& run : runs) {
        EXPECT_EQ(bench_nodes(run), first);
        ASSERT_EQ(run.out.size(), runs[0].out.size());
        for (size_t i = 0; i + 1 < run.out.size(); i++) EXPECT_EQ(run.out[i], runs[0].out[i]);
    }
    int entries = 0;
    if (DIR* d = opendir(dir_template)) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") entries++;
        closedir(d);
    }
    EXPECT_EQ(entries, 0) << "bench wrote into its working directory";
    rmdir(dir_template);
}

// A bad argument: a message on standard error, status 2, and neither the bench nor the UCI
// loop (which would answer the "uci" on its input).
TEST(BenchCommand, BadArgumentsAreRefusedWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"bench", "abc"}, {"bench", "0"},  {"bench", "64"},     {"bench", "-3"},
        {"bench", "5x"},  {"bench", ""},   {"bench", "9", "0"}, {"bench", "9", "1", "7"},
        {"bench", "99999999999999999999"}, {"bench", "--syzygy"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += "[" + a + "]";
        RunResult run = run_binary(CORVANE_ENGINE, args, "uci\nquit\n");
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_TRUE(run.out.empty()) << shown << ": " << run.out.front();
        EXPECT_NE(run.err.find("bench: "), std::string::npos) << shown << ": " << run.err;
    }
}

// The 32-bit flavours count the same tree as the native build.
#ifdef CORVANE_X86_32_BUILT
TEST(BenchCommand, FlavoursCountTheSameNodes) {
    std::string native = bench_nodes(run_binary(CORVANE_ENGINE, {"bench", "6"}, ""));
    EXPECT_FALSE(native.empty());
    for (const char* flavour : {"corvane", "corvane_mmx", "corvane_sse2"}) {
        SCOPED_TRACE(flavour);
        EXPECT_EQ(bench_nodes(run_binary(std::string(CORVANE_BUILD_DIR) + "/" + flavour, {"bench", "6"}, "")), native);
    }
}
#endif
