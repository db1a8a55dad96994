// corvane_tool tb verify on the test tables and on damaged copies of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine_process.h"

namespace {

namespace fs = std::filesystem;
const std::string TABLES = std::string(CORVANE_TEST_DATA) + "/syzygy";


TEST(SyzygyVerifyTool, NamesEachDamagedFile) {
    RunResult good = run_binary(CORVANE_TOOL, {"tb", "verify", TABLES, "--threads", "2"}, "");
    EXPECT_EQ(good.status, 0);
    ASSERT_FALSE(good.out.empty());
    EXPECT_EQ(good.out.back().rfind("tb verify: 12 files, 0.0 MB, 0 damaged, ", 0), 0u) << good.out.back();

    // A copy with one flipped byte, one file cut to a size a table can have, one to a size
    // it cannot, and one intact file.
    char pattern[] = "/tmp/corvane_verify_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const char* name : {"KPvK.rtbw", "KPvK.rtbz", "KQvK.rtbw", "KRvK.rtbw"})
        fs::copy_file(fs::path(TABLES) / name, dir / name);
    for (const auto& entry : fs::directory_iterator(dir))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    {
        std::fstream f(dir / "KPvK.rtbw", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(5000);
        f.put('\x5a');
    }
    fs::resize_file(dir / "KPvK.rtbz", fs::file_size(dir / "KPvK.rtbz") - 64);
    fs::resize_file(dir / "KQvK.rtbw", 100);
    RunResult bad = run_binary(CORVANE_TOOL, {"tb", "verify", dir.string() + ":" + dir.string() + "/missing"}, "");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(has_line(bad.out, (dir / "KPvK.rtbw").string() + ": damaged, checksum does not match"));
    EXPECT_TRUE(has_line(bad.out, (dir / "KPvK.rtbz").string() + ": damaged, checksum does not match"));
    EXPECT_TRUE(has_line(bad.out, (dir / "KQvK.rtbw").string() + ": damaged, its size 100 is not that of a table file"));
    EXPECT_TRUE(has_line(bad.out, dir.string() + "/missing: no such folder"));
    ASSERT_FALSE(bad.out.empty());
    EXPECT_EQ(bad.out.back().rfind("tb verify: 4 files, 0.0 MB, 3 damaged, ", 0), 0u) << bad.out.back();
    fs::remove_all(dir);
}

}  // namespace
