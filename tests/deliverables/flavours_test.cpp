// The four builds of the engine (native and the three 32-bit flavours) must play alike:
// the same depth, principal-variation and best-move lines for the same searches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book_file.h"
#include "engine_process.h"
#include "shell/shell.h"

namespace {

// Keeps the lines that must agree, without the figures that depend on the clock.
std::vector<std::string> comparable_lines(const std::vector<std::string>& lines) {
    // The kinds are prefixes, so a line of any other sort is dropped. In the lines kept, every
    // figure other than those of the clock must still agree between the builds.
    return clock_free_lines(lines, {"info depth", "info multipv", "bestmove"});
}

// Options stay set in the engine for the sessions after it, since all run in one process. That is
// why the session after MultiPV 3 sets it back to 1, and the one after Contempt Factor 25 sets it
// back to 0. Moving or removing a session can change what the later ones test.
struct Session {
    const char* options;  // setoption lines, newline-separated, may be empty
    const char* position;
    const char* go;
};

// Runs every session in one engine process, each search to its bestmove.
std::vector<std::string> play(const std::string& binary, const std::vector<Session>& sessions) {
    EngineProcess engine(binary);
    std::vector<std::string> all;
    // With the book off the moves come from the search, which is what this comparison is about.
    engine.line("setoption name OwnBook value false");
    for (const Session& s : sessions) {
        // Sent as raw text because it may hold several commands with line breaks between them;
        // only the last break has to be added.
        if (*s.options) engine.send(std::string(s.options) + "\n");
        engine.line(s.position);
        engine.line(s.go);
        std::vector<std::string> lines = engine.read_until("bestmove", 60000);
        // Stops at the first search without an answer, since the engine may be dead or still busy
        // and later replies could not be matched to their sessions. The note left in the output
        // makes the comparison show where it ended.
        if (lines.empty()) {
            all.push_back(std::string("no bestmove for: ") + s.position + " / " + s.go);
            break;
        }
        // A heading per session keeps the outputs apart, so lines missing from one search cannot
        // be made up for by lines of the next.
        all.push_back(std::string("== ") + s.position + " / " + s.go);
        for (const std::string& l : comparable_lines(lines)) all.push_back(l);
    }
    engine.line("quit");
    engine.wait_exit();
    return all;
}

TEST(Flavours, AllBuildsSearchAlike) {
#ifndef CORVANE_X86_32_BUILT
    GTEST_SKIP() << "the 32-bit flavours are not built (CORVANE_X86_32=OFF)";
#else
    const std::vector<Session> sessions = {
        {"", "position startpos", "go depth 9"},
        {"", "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3", "go depth 8"},
        {"", "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         "go depth 7"},
        {"", "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "go depth 11"},
        {"", "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 5"},       // mate
        {"", "position fen 8/P6k/8/8/8/8/6p1/K7 w - - 0 1", "go depth 7"},             // promotion
        {"", "position fen 4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", "go depth 16"},          // pawn ending
        {"setoption name MultiPV value 3", "position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
         "go depth 5"},
        {"setoption name MultiPV value 1\nsetoption name Contempt Factor value 25",
         "position startpos moves d2d4 d7d5 c2c4 e7e6", "go depth 5"},
        // Tablebases through each build's own Fathom: root moves kept, probes after captures.
        {"setoption name Contempt Factor value 0\nsetoption name SyzygyPath value " CORVANE_TEST_DATA "/syzygy",
         "position fen 8/8/8/2k5/8/8/3PK3/8 w - - 0 1", "go depth 10"},
        {"", "position fen 8/8/3k4/3p4/3R4/8/3K4/8 w - - 0 1", "go depth 10"},
    };
    const std::string dir = CORVANE_BUILD_DIR;
    const std::vector<std::string> reference = play(CORVANE_ENGINE, sessions);
    // A session gives at least two lines, its heading and its bestmove. Asking for more than that,
    // over 22 for these eleven sessions, requires search lines as well. Otherwise builds that all
    // print next to nothing would count as equal.
    ASSERT_GT(reference.size(), 2 * sessions.size()) << "the native engine gave too little output";
    for (const char* flavour : {"corvane", "corvane_mmx", "corvane_sse2"}) {
        std::vector<std::string> lines = play(dir + "/" + flavour, sessions);
        // Only the common length can be compared line by line. If one output is merely the
        // beginning of the other, first stops at n and the size check below still reports the
        // difference.
        size_t n = std::min(lines.size(), reference.size());
        size_t first = 0;
        while (first < n && lines[first] == reference[first]) first++;
        if (first == n && lines.size() == reference.size()) continue;
        // Records the failure without ending the test, so the remaining flavours are compared too.
        // Where one output has run out, "(end)" stands in for the line, which keeps the index in
        // range.
        ADD_FAILURE() << flavour << " differs from the native build at line " << first << ":\n  native: "
                      << (first < reference.size() ? reference[first] : "(end)") << "\n  " << flavour
                      << ": " << (first < lines.size() ? lines[first] : "(end)");
    }
#endif
}

TEST(Flavours, AllBuildsReadTheBookAlike) {
#ifndef CORVANE_X86_32_BUILT
    GTEST_SKIP() << "the 32-bit flavours are not built (CORVANE_X86_32=OFF)";
#else
    // One playable entry per position (the others weigh 0), so the choice is certain;
    // keys with the top bit set and a book past a few entries test the 64-bit reading.
    shell_tables_init();
    struct Case {
        const char* fen;
        const char* entry;
        int promotion;
        const char* bestmove;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 0, "bestmove g1f3"},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", "e8a8", 0, "bestmove e8c8"},
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8", 2, "bestmove e7e8b"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", 0, "bestmove e5d6"},
    };
    std::vector<TestBookEntry> entries;
    for (const Case& c : cases) {
        Board board;
        board_from_fen(&board, c.fen);
        entries.push_back({board.key, book_code(c.entry, c.promotion), 7});
        // A second entry under the same key with weight 0, which must never be chosen; if it were,
        // the answer would not match the expected bestmove.
        entries.push_back({board.key, book_code("a1a2"), 0});
    }
    // From k = 32 on the top bit is set: 32 gives 0x8000000000000020. The largest, k = 40, gives
    // 0xA000000000000028, so nothing overflows. Both halves of each key differ from the next, so a
    // build that loses one half while reading goes wrong.
    for (uint64_t k = 1; k <= 40; k++) entries.push_back({k * 0x0400000000000001ULL, book_code("a2a3"), 1});
    // The lookup relies on entries in rising unsigned key order, and write_book keeps the order it
    // is given. The two entries of one position may end up either way round, which changes nothing
    // as one of them weighs 0.
    std::sort(entries.begin(), entries.end(),
              [](const TestBookEntry& a, const TestBookEntry& b) { return a.key < b.key; });
    std::string path = book_test_path("flavours");
    write_book(path, entries);

    const std::string dir = CORVANE_BUILD_DIR;
    for (const std::string& binary : {std::string(CORVANE_ENGINE), dir + "/corvane", dir + "/corvane_mmx",
                                     dir + "/corvane_sse2"}) {
        EngineProcess engine(binary);
        engine.line("setoption name BookFile value " + path);
        for (const Case& c : cases) {
            engine.line(std::string("position fen ") + c.fen);
            engine.line("go depth 10");
            std::vector<std::string> lines = engine.read_until("bestmove");
            // Checks without ending the test, so every build is tried on every position and the
            // unlink at the end is reached. There is no fixture here to remove the file.
            EXPECT_EQ(lines.empty() ? "(none)" : lines.back(), c.bestmove) << binary << " " << c.fen;
        }
    }
    unlink(path.c_str());
#endif
}

}  // namespace
