// `corvane_x64 tb verify`, the table check the packages carry: the real binary, its output
// and exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

namespace fs = std::filesystem;
const std::string TABLES = std::string(CORVANE_TEST_DATA) + "/syzygy";

}  // namespace

// Intact tables pass; a copy with one flipped byte and one truncated file names both, and
// the intact file beside them is not named. Input is not read: no UCI loop follows.
TEST(TbVerifyCommand, PassesIntactTablesAndNamesDamagedOnes) {
    RunResult good = run_binary(CORVANE_ENGINE, {"tb", "verify", TABLES, "--threads", "2"}, "uci\nquit\n");
    EXPECT_EQ(good.status, 0) << good.err;
    ASSERT_EQ(good.out.size(), 1u);
    EXPECT_EQ(good.out[0].rfind("tb verify: 12 files, 0.0 MB, 0 damaged, ", 0), 0u) << good.out[0];

    char pattern[] = "/tmp/corvane_tbverify_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const char* name : {"KPvK.rtbw", "KPvK.rtbz", "KRvK.rtbw"}) {
        fs::copy_file(fs::path(TABLES) / name, dir / name);
        fs::permissions(dir / name, fs::perms::owner_write, fs::perm_options::add);
    }
    {
        std::fstream f(dir / "KPvK.rtbw", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(5000);
        const char byte = char(f.get());
        f.seekp(5000);
        f.put(char(byte ^ 0xff));
    }
    fs::resize_file(dir / "KPvK.rtbz", fs::file_size(dir / "KPvK.rtbz") - 64);
    RunResult bad = run_binary(CORVANE_ENGINE, {"tb", "verify", dir.string()}, "");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(has_line(bad.out, (dir / "KPvK.rtbw").string() + ": damaged, checksum does not match"));
    EXPECT_TRUE(has_line(bad.out, (dir / "KPvK.rtbz").string() + ": damaged, checksum does not match"));
    ASSERT_EQ(bad.out.size(), 3u) << "two damaged files and the summary";
    EXPECT_EQ(bad.out.back().rfind("tb verify: 3 files, 0.0 MB, 2 damaged, ", 0), 0u) << bad.out.back();
    fs::remove_all(dir);
}

// Bad arguments: exit 2 with the usage on standard error, nothing checked.
TEST(TbVerifyCommand, BadArgumentsExitTwoWithUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"tb", "verify"},
        {"tb", "verify", TABLES, "--threads"},
        {"tb", "verify", TABLES, "--threads", "0"},
        {"tb", "verify", TABLES, "--jobs", "2"},
    };
    for (const auto& args : cases) {
        RunResult run = run_binary(CORVANE_ENGINE, args, "");
        EXPECT_EQ(run.status, 2) << args.size();
        EXPECT_TRUE(run.out.empty()) << args.size();
        EXPECT_EQ(run.err.rfind("usage: corvane_x64 tb verify <folder>", 0), 0u) << run.err;
    }
}
