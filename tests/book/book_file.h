// Test helper: writes small Polyglot book files (16-byte big-endian entries).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

struct TestBookEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// Polyglot move code from coordinates ("e2e4"), with the book's promotion number
// (1 knight, 2 bishop, 3 rook, 4 queen).
inline uint16_t book_code(const char* text, int promotion = 0) {
    int from = (text[1] - '1') * 8 + (text[0] - 'a');
    int to = (text[3] - '1') * 8 + (text[2] - 'a');
    return uint16_t((promotion << 12) | (from << 6) | to);
}

// A file name unique to this process and test, in the temporary directory.
inline std::string book_test_path(const std::string& name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/corvane_book_" + std::to_string(getpid()) +
           "_" + name + ".bin";
}

// Writes the entries in the order given (sort them yourself), then `extra` raw bytes.
inline void write_book(const std::string& path, const std::vector<TestBookEntry>& entries,
                       const std::string& extra = "") {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    for (const TestBookEntry& e : entries) {
        unsigned char bytes[16] = {};
        for (int i = 0; i < 8; i++) bytes[i] = uint8_t(e.key >> (56 - 8 * i));
        bytes[8] = uint8_t(e.move >> 8);
        bytes[9] = uint8_t(e.move);
        bytes[10] = uint8_t(e.weight >> 8);
        bytes[11] = uint8_t(e.weight);
        bytes[12] = 0xA1;  // learn field: must be ignored
        bytes[13] = 0xB2;
        bytes[14] = 0xC3;
        bytes[15] = 0xD4;
        fwrite(bytes, 1, 16, f);
    }
    fwrite(extra.data(), 1, extra.size(), f);
    fclose(f);
}

// A fixture for tests that write book files: each file is removed when the test ends.
struct BookFileTest : ::testing::Test {
    std::vector<std::string> files;

    void TearDown() override {
        for (const std::string& f : files) unlink(f.c_str());
    }
    std::string make_book(const std::string& name, const std::vector<TestBookEntry>& entries,
                          const std::string& extra = "") {
        std::string path = book_test_path(name);
        write_book(path, entries, extra);
        files.push_back(path);
        return path;
    }
};
