// Tables in every Linux build: the 32-bit flavours keep their address space for the search
// and skip, by name, a table that would take too much of it; the 64-bit build maps it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_process.h"

TEST(TablebaseFlavours, LargeTablesAreSkippedByName32BitAndMapped64Bit) {
    // A sparse 1.3 GB file under a table name: no disk space, but more address space than a
    // 32-bit build gives tables. The 64-bit build maps it and finds no table in it.
    const std::string dir = std::string(CORVANE_BUILD_DIR) + "/large_syzygy";
    mkdir(dir.c_str(), 0755);
    const std::string big = dir + "/KQRBvK.rtbw";
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(1300) << 20), 0);
    close(fd);
    {
        std::ifstream in(std::string(CORVANE_TEST_DATA) + "/syzygy/KQvK.rtbw", std::ios::binary);
        std::ofstream(dir + "/KQvK.rtbw", std::ios::binary) << in.rdbuf();
    }
    struct Build {
        std::string binary;
        std::string expected;
    };
    std::vector<Build> builds = {{CORVANE_ENGINE, "info string Syzygy: KQRBvK.rtbw is damaged, not used"}};
#ifdef CORVANE_X86_32_BUILT
    for (const char* flavour : {"corvane", "corvane_mmx", "corvane_sse2"})
        builds.push_back({std::string(CORVANE_BUILD_DIR) + "/" + flavour,
                          "info string Syzygy: no address space left on this build for 1 files: KQRBvK.rtbw"});
#endif
    for (const Build& b : builds) {
        SCOPED_TRACE(b.binary);
        RunResult r = run_binary(b.binary, {}, "setoption name SyzygyPath value " + dir +
                                                   "\nisready\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(any_starts_with(r.out, b.expected));
        EXPECT_TRUE(any_starts_with(r.out, "info string Syzygy: 1 tables found, up to 3 men"));
        EXPECT_TRUE(any_starts_with(r.out, "readyok"));
    }
    unlink(big.c_str());
}
