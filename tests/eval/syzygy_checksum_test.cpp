// The Syzygy file checksum: published tables match, damaged ones do not, and the parts that
// only files over 16 MB reach agree with values computed by the table generator's own code.
#include "eval/syzygy_checksum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool matches(const Bytes& bytes) { return syzygy_checksum_matches(bytes.data(), bytes.size()); }

// Every table file of a folder; empty when the folder is not there.
std::vector<fs::path> table_files(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".rtbw" || ext == ".rtbz") out.push_back(entry.path());
    }
    return out;
}

// Deterministic noise, the same bytes the reference values below were computed from.
Bytes noise(size_t size, uint64_t x) {
    Bytes out(size);
    for (uint8_t& b : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = uint8_t(x >> 32);
    }
    return out;
}

TEST(SyzygyChecksum, PublishedTablesMatch) {
    const std::vector<fs::path> own = table_files(fs::path(CORVANE_TEST_DATA) / "syzygy");
    ASSERT_EQ(own.size(), 12u);
    // The full 3- and 4-men set and the 5-men sample, where they sit beside the repository.
    std::vector<fs::path> files = own;
    const fs::path shared = fs::path(CORVANE_TEST_DATA) / ".." / ".." / ".." / "shared";
    for (const char* folder : {"syzygy", "syzygy-5"})
        for (const fs::path& p : table_files(shared / folder)) files.push_back(p);
    for (const fs::path& file : files) EXPECT_TRUE(matches(read_file(file))) << file;
}

TEST(SyzygyChecksum, AnyFlippedByteOrCutFails) {
    const Bytes table = read_file(fs::path(CORVANE_TEST_DATA) / "syzygy" / "KPvK.rtbw");
    ASSERT_TRUE(matches(table));
    // Every byte, the stored checksum included, one bit at a time in turn.
    Bytes damaged = table;
    int caught = 0;
    for (size_t at = 0; at < damaged.size(); at++) {
        const uint8_t bit = uint8_t(1u << (at % 8));
        damaged[at] ^= bit;
        caught += !matches(damaged);
        damaged[at] ^= bit;
    }
    EXPECT_EQ(caught, int(table.size()));
    // Cut to a length that still looks like a table file, to one that does not, to nothing.
    for (size_t cut : {size_t(64), size_t(1), table.size() / 2, table.size() - 16, table.size()}) {
        const Bytes shorter(table.begin(), table.end() - cut);
        EXPECT_FALSE(matches(shorter)) << "cut by " << cut;
    }
    EXPECT_FALSE(syzygy_checksum_matches(nullptr, 0));
}

// Values from the generator's own hash functions (CityHashCrc256 and CityHashCrc128 of its
// source) on the same noise: the short and long paths of both hashes, which the published
// 3- to 5-men files, all under 16 MB, do not all reach.
TEST(SyzygyChecksum, AgreesWithTheGeneratorOnEveryPath) {
    const Bytes bytes = noise(1 << 14, 88172645463325252ull);
    struct Chunk {
        uint64_t length;
        uint64_t digest[4];
    };
    const Chunk chunks[] = {
        {0, {0x889f555a0f5b2dc0, 0x7767800902c8a8ce, 0xbcd2a808f4cb4a44, 0xe9024dba8f94f2f3}},
        {7, {0x4989c7ae7dda2389, 0x6d99de7b5aa2a432, 0x33290ee2591e4b1b, 0xe2d193eda7f06590}},
        {239, {0xcdf3f40cf270e612, 0x3249f9c3257c4115, 0xf3fd3caeac6fa49c, 0x616d0fcddec0d6f2}},
        {240, {0x91f1172453d1f077, 0x6db6d93ac26552a6, 0x4a2a1d51085c846b, 0x2205f2baf7c37fb5}},
        {279, {0xd20acbe73ba9bd4f, 0xb85d4dbd0fedf312, 0x3874df5d5b97117a, 0x07e10f7f8c3ccae3}},
        {280, {0x27e97cdfa3bb2cbc, 0x0da5c529df170d13, 0x2d9cb8119447a37b, 0x23030149c37c9920}},
        {1000, {0x4b4481248502b9c2, 0xee2e8234a8f91d01, 0xd1bf9c29c14cd408, 0x04998bfd567a64c7}},
    };
    for (const Chunk& c : chunks) {
        uint64_t digest[4];
        syzygy_checksum_chunk(bytes.data(), c.length, digest);
        for (int w = 0; w < 4; w++) EXPECT_EQ(digest[w], c.digest[w]) << c.length << " bytes";
    }
    // The combined hash of 0 to 300 chunk digests (here the noise read as digests): 128 bytes
    // and 900 bytes are where the generator changes method.
    struct Combined {
        uint64_t count;
        uint64_t checksum[2];
    };
    const Combined combined[] = {
        {0, {0x3df09dfc64c09a2b, 0x3cb540c392e51e29}}, {1, {0xd8154f6b1dfb392d, 0x740fc9790509bdbd}},
        {2, {0x7d0ddcae619eb2b2, 0x4f696392cea5b6a7}}, {4, {0xbd71a51f92f2a6cd, 0xc3b82c6b8bb2a08c}},
        {5, {0xf98e246d7b3bdfd5, 0x10a57d3ce4f51a23}}, {8, {0x144e5cf336cee5b8, 0x884e6f8834b95d8d}},
        {28, {0xe4497db8866fa89d, 0x8022f25920f151fd}}, {29, {0x73083aacb91faba2, 0x4fdc0c46cd33a9bb}},
        {300, {0x3ce18f2771d6118a, 0xa4adfe1066183d54}},
    };
    for (const Combined& c : combined) {
        std::vector<uint64_t> digests(4 * c.count + 1);
        std::memcpy(digests.data(), bytes.data(), 32 * c.count);
        uint64_t checksum[2];
        syzygy_checksum_combine(digests.data(), c.count, checksum);
        EXPECT_EQ(checksum[0], c.checksum[0]) << c.count << " digests";
        EXPECT_EQ(checksum[1], c.checksum[1]) << c.count << " digests";
    }
}

// A file of three chunks, the last one short, with the checksum the generator gives it.
TEST(SyzygyChecksum, FileOfSeveralChunks) {
    Bytes file = noise(2 * SYZYGY_CHECKSUM_CHUNK + 4096, 0x9E3779B97F4A7C15ull);
    const uint64_t checksum[2] = {0x15d84a8e57a9a4b3, 0x108282ac31b1875f};
    file.resize(file.size() + 16);
    std::memcpy(file.data() + file.size() - 16, checksum, 16);
    EXPECT_TRUE(matches(file));
    file[SYZYGY_CHECKSUM_CHUNK + 5] ^= 0x40;
    EXPECT_FALSE(matches(file));
}

}  // namespace
