// corvane_tool tb-fixture: a damaged copy of a table file whose embedded checksum still
// matches, so that only reading it in a search can find the damage (test fixtures).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "eval/syzygy_checksum.h"
#include "tool.h"

namespace {

const char usage[] = "tb-fixture <table file> <copy> <offset> <length>   (bytes set to 0xFF, checksum restamped)";

int run_tb_fixture(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: corvane_tool %s\n", usage);
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "tb-fixture: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    // The int holds EOF apart from a 0xFF data byte, which a narrower type could confuse with it.
    for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(in);
    const unsigned long offset = std::strtoul(argv[3], nullptr, 10), length = std::strtoul(argv[4], nullptr, 10);
    uint64_t hashed = 0;
    // Damage must stay within the first hashed bytes, because the checksum is written from that
    // offset on and would overwrite it.
    if (!syzygy_checksum_layout(bytes.size(), &hashed) || offset + length > hashed) {
        std::fprintf(stderr, "tb-fixture: %s has no table layout or the range passes its end\n", argv[1]);
        return 1;
    }
    // This comes before the digests are taken, so they cover the damaged bytes. Offset 16 and
    // length 4 change bytes 16 to 19; length 0 changes none.
    for (unsigned long i = offset; i < offset + length; i++) bytes[i] = 0xFF;
    const uint64_t chunks = syzygy_checksum_chunk_count(hashed);
    // Each chunk's digest fills four 64-bit words, so chunk c starts at word 4 * c.
    std::vector<uint64_t> digests(4 * chunks);
    for (uint64_t c = 0; c < chunks; c++) {
        const uint64_t start = c * SYZYGY_CHECKSUM_CHUNK;
        // The last chunk may be shorter and is hashed at its real length.
        const uint64_t n = hashed - start < SYZYGY_CHECKSUM_CHUNK ? hashed - start : SYZYGY_CHECKSUM_CHUNK;
        syzygy_checksum_chunk(bytes.data() + start, n, &digests[4 * c]);
    }
    uint64_t sum[2];
    syzygy_checksum_combine(digests.data(), chunks, sum);
    // Stores both words low byte first: a sum[0] of 0x0102 puts 0x02 at hashed and 0x01 just after
    // it.
    for (int w = 0; w < 2; w++)
        for (int b = 0; b < 8; b++) bytes[hashed + 8 * w + b] = uint8_t(sum[w] >> (8 * b));
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::fprintf(stderr, "tb-fixture: cannot write %s\n", argv[2]);
        if (out) std::fclose(out);
        return 1;
    }
    std::fclose(out);
    return 0;
}

ToolRegistration registration("tb-fixture", usage, run_tb_fixture);

}  // namespace
