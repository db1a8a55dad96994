// The book through the engine: book files the tests write, set with "BookFile".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "book_file.h"
#include "engine_process.h"
#include "shell/shell.h"

namespace {

// The tests send "position startpos" but write their books under the key of this FEN, so the two
// must describe the same position or no entry would match.
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Entry keys are computed here, in the test process, with the board code itself, while the book is
// read by a separate engine process that is driven over its input and output. An entry is found
// only if both sides arrive at the same key for a position.
struct BookEngineTest : BookFileTest {
    // Runs once, before the first test of the suite: key_of() uses the board code in this process,
    // and an engine process setting up its own tables does nothing for it.
    static void SetUpTestSuite() { shell_tables_init(); }
    static uint64_t key_of(const char* fen) {
        Board board;
        board_from_fen(&board, fen);
        return board.key;
    }
    // Gives a printable text even when nothing was read, since back() on an empty vector is
    // undefined.
    static std::string last(const std::vector<std::string>& lines) {
        return lines.empty() ? "(no output)" : lines.back();
    }
};

TEST_F(BookEngineTest, BookMoveIsPlayedAtOnceWithItsInfoLine) {
    // 33 bytes: an entry of another position, the start position's entry, one stray byte.
    std::string path = make_book("start", {{1, book_code("a2a3"), 5}, {key_of(START_FEN), book_code("e2e4"), 1}},
                                 "\x01");
    EngineProcess engine;
    engine.line("setoption name BookFile value " + path);
    engine.line("position startpos");
    engine.line("go wtime 60000 btime 60000");
    std::vector<std::string> lines = engine.read_until("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove e2e4");
    // The book answer has a depth 1 line of its own, so depth 2 is the first depth that proves a
    // search ran.
    EXPECT_FALSE(any_starts_with(lines, "info depth 2")) << "searched instead of playing the book move";
    int book_lines = 0;
    for (const std::string& l : lines) {
        // The prefix is 23 characters long, so the substr() below, which starts 8 from the end,
        // cannot underflow.
        if (l.rfind("info multipv 1 depth 1 ", 0) == 0) {
            book_lines++;
            // The blank after the 1 keeps scores such as 10 or 15 from matching.
            EXPECT_NE(l.find(" score cp 1 "), std::string::npos) << l;
            // The move must end the line: a book answer has a variation of one move.
            EXPECT_EQ(l.substr(l.size() - 8), " pv e2e4") << l;
        }
    }
    EXPECT_EQ(book_lines, 1);
    engine.line("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.stderr_text(), "");
}

// The figures of a book move are its own: none of the helpers' nodes of the search before.
TEST_F(BookEngineTest, ABookMoveAfterAThreadedSearchCountsNoNodes) {
    std::string path = make_book("start", {{key_of(START_FEN), book_code("e2e4"), 1}});
    EngineProcess engine;
    engine.line("setoption name Threads value 4");
    engine.line("setoption name BookFile value " + path);
    engine.line("position startpos moves e2e4");  // not in the book: a search on four threads
    engine.line("go depth 8");
    std::vector<std::string> searched = engine.read_until("bestmove");
    ASSERT_FALSE(searched.empty());
    // White has already played e2e4 here, so this answer must differ from the book move expected
    // below; the two cannot be confused.
    ASSERT_NE(searched.back(), "bestmove e2e4");
    engine.line("position startpos");
    engine.line("go wtime 60000 btime 60000");
    std::vector<std::string> lines = engine.read_until("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove e2e4");
    int with_nodes = 0;
    for (const std::string& l : lines) {
        const size_t at = l.find(" nodes ");
        if (l.rfind("info ", 0) != 0 || at == std::string::npos) continue;
        with_nodes++;
        // " nodes " is 7 characters, so at + 7 is the first digit. Comparing two characters, the
        // digit and the blank after it, accepts a count of exactly 0 and rejects one like 05 or
        // 120.
        EXPECT_EQ(l.substr(at + 7, 2), "0 ") << l;
    }
    // Without this the loop would pass when no info line carried a node count at all.
    EXPECT_GE(with_nodes, 1) << last(lines);
    engine.line("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(BookEngineTest, WithoutABookMoveTheEngineSearchesSilently) {
    // Each case fails at a different stage: no file to open, no entry with the key (the XOR
    // changes its low 16 bits), entries whose weights sum to 0, and an entry whose move, e2e5, is
    // not legal. The "default name" case relies on no such file being in the engine's working
    // directory.
    uint64_t start = key_of(START_FEN);
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing file", book_test_path("missing")},
        {"default name, absent", "performance.bin"},
        {"position not in book", make_book("other", {{start ^ 0x5555, book_code("e2e4"), 1}})},
        {"zero weights", make_book("zero", {{start, book_code("e2e4"), 0}, {start, book_code("d2d4"), 0}})},
        {"no legal match", make_book("nomatch", {{start, book_code("e2e5"), 3}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        engine.line("setoption name BookFile value " + c.path);
        engine.line("position startpos");
        engine.line("go depth 3");
        std::vector<std::string> lines = engine.read_until("bestmove");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(any_starts_with(lines, "info depth 3")) << last(lines);
        // The engine has to leave with status 0 at the end of its input too, without a "quit".
        engine.close_input();
        EXPECT_EQ(engine.wait_exit(), 0);
        EXPECT_EQ(engine.stderr_text(), "");
    }
}

TEST_F(BookEngineTest, WeightsOneAndThreeArePlayedAboutOneAndThreeQuarters) {
    uint64_t start = key_of(START_FEN);
    std::string path = make_book("weights", {{start, book_code("d2d4"), 1}, {start, book_code("e2e4"), 3}});
    EngineProcess engine;
    engine.line("setoption name BookFile value " + path);
    engine.line("position startpos");
    const int picks = 400;
    int e4 = 0, d4 = 0;
    // One process serves all picks, so the spread comes from successive draws within a run, not
    // from restarts.
    for (int i = 0; i < picks; i++) {
        engine.line("go depth 20");
        std::vector<std::string> lines = engine.read_until("bestmove");
        ASSERT_FALSE(lines.empty());
        e4 += lines.back() == "bestmove e2e4";
        d4 += lines.back() == "bestmove d2d4";
    }
    // A third move, or a search that chose something else, would make the sum fall short of 400.
    EXPECT_EQ(e4 + d4, picks);
    // The seed is the clock; 0.12 is more than five standard deviations at 400 picks.
    EXPECT_NEAR(double(e4) / picks, 0.75, 0.12) << e4 << " of " << picks;
}

TEST_F(BookEngineTest, CastlingAndPromotionEntriesArePlayed) {
    struct Case {
        const char* fen;
        // Castling is stored as the king moving onto its own rook (e1h1), yet the engine must
        // answer in the two-square form (e1g1). In the promotion entry the 3 stands for a rook, as
        // the expected e7e8r shows.
        uint16_t entry;
        const char* bestmove;
    } cases[] = {
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", book_code("e1h1"), "bestmove e1g1"},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", book_code("e1a1"), "bestmove e1c1"},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", book_code("e8h8"), "bestmove e8g8"},
        // A search would promote to a queen; the book says rook.
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", book_code("e7e8", 3), "bestmove e7e8r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bestmove);
        std::string path = make_book("special", {{key_of(c.fen), c.entry, 1}});
        EngineProcess engine;
        engine.line("setoption name BookFile value " + path);
        engine.line(std::string("position fen ") + c.fen);
        engine.line("go depth 12");
        std::vector<std::string> lines = engine.read_until("bestmove");
        // last() takes the place of an emptiness check here: no output compares as "(no output)"
        // and fails with a readable message.
        EXPECT_EQ(last(lines), c.bestmove);
        EXPECT_FALSE(any_starts_with(lines, "info depth 2"));
    }
}

TEST_F(BookEngineTest, InfiniteAndPonderSearchesNeverTakeABookMove) {
    std::string path = make_book("start", {{key_of(START_FEN), book_code("a2a3"), 1}});
    for (const char* go : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        EngineProcess engine;
        engine.line("setoption name BookFile value " + path);
        engine.line("position startpos");
        engine.line(go);
        // A book answer would hold its bestmove and never reach depth 3.
        std::vector<std::string> lines = engine.read_until("info depth 3");
        EXPECT_FALSE(lines.empty()) << "no search ran";
        // Both kinds of search hold back their bestmove until told to stop, so the stop has to
        // come before the next read.
        engine.line("stop");
        lines = engine.read_until("bestmove");
        EXPECT_FALSE(lines.empty());
    }
}

TEST_F(BookEngineTest, OwnBookIsReadAtTheFirstInitialisationAndAtEverySearch) {
    std::string path = make_book("start", {{key_of(START_FEN), book_code("a2a3"), 1}});
    // Steps run in order in one process, so an option set by one step still holds in the next.
    struct Step {
        const char* command;  // sent before "go depth 3"
        bool book;            // the book answers
    };
    struct Case {
        const char* name;
        const char* before_init;
        std::vector<Step> steps;
    } cases[] = {
        {"off at initialisation: no book for the run",
         "setoption name OwnBook value false",
         {{"setoption name OwnBook value true", false}, {"isready", false}}},
        {"on at initialisation, switched off and on later",
         "",
         {{"isready", true}, {"setoption name OwnBook value false", false}, {"setoption name OwnBook value TRUE", true}}},
        {"BookFile changed after the initialisation: the first book stays",
         "",
         {{"isready", true}, {"setoption name BookFile value nothing-here.bin", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        // The file name has to be set before the first "isready", which opens the book; the last
        // case shows that a later change has no effect.
        engine.line("setoption name BookFile value " + path);
        if (*c.before_init) engine.line(c.before_init);
        engine.line("isready");
        ASSERT_FALSE(engine.read_until("readyok").empty());
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.command);
            // When the command is "isready", its "readyok" is simply read past on the way to
            // "bestmove".
            engine.line(s.command);
            engine.line("position startpos");
            engine.line("go depth 3");
            std::vector<std::string> lines = engine.read_until("bestmove");
            ASSERT_FALSE(lines.empty());
            if (s.book) {
                EXPECT_EQ(lines.back(), "bestmove a2a3");
                EXPECT_FALSE(any_starts_with(lines, "info depth 2"));
            } else {
                EXPECT_TRUE(any_starts_with(lines, "info depth 3")) << last(lines);
            }
        }
    }
}

TEST_F(BookEngineTest, AHugePositionInTheBookCostsNoTime) {
    // 4,194,304 entries of the start position (64 MB): the first 1024 say e2e4, all later
    // ones d2d4 with the highest weight. Only the first 1024 are weighed, in one read.
    const uint64_t start = key_of(START_FEN);
    // A chunk is 65,536 entries of 16 bytes, 1 MB, so the file is written in 64 rounds from one
    // buffer.
    const size_t total = 1u << 22, weighed = 1024, chunk = 1u << 16;
    std::string path = book_test_path("huge");
    // This book is not written by make_book(), so its path is added to the fixture's list by hand,
    // before anything below can end the test early.
    files.push_back(path);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bytes(chunk * 16);
    for (size_t done = 0; done < total; done += chunk) {
        for (size_t i = 0; i < chunk; i++) {
            // True only in the first chunk, for i from 0 to 1023.
            bool first = done + i < weighed;
            // Were all entries weighed, e2e4 would have 1024 against more than 270 billion for
            // d2d4, so an answer of e2e4 shows that the later entries were left out.
            uint16_t move = book_code(first ? "e2e4" : "d2d4"), weight = first ? 1 : 65535;
            unsigned char* e = &bytes[i * 16];
            // Numbers are stored high byte first: b = 0 takes bits 56 to 63 of the key, b = 7 the
            // lowest eight. Move and weight follow in the same order.
            for (int b = 0; b < 8; b++) e[b] = uint8_t(start >> (56 - 8 * b));
            e[8] = uint8_t(move >> 8), e[9] = uint8_t(move);
            e[10] = uint8_t(weight >> 8), e[11] = uint8_t(weight);
            e[12] = e[13] = e[14] = e[15] = 0;
        }
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    // Buffered data may reach the disk only now, so a full disk can show up here first; the file
    // must also be complete before the engine opens it.
    ASSERT_EQ(fclose(f), 0);

    EngineProcess engine;
    engine.line("setoption name BookFile value " + path);
    // Start-up and opening the book finish before the clock is read, so only the lookup and the
    // answer are timed.
    engine.line("isready");
    ASSERT_FALSE(engine.read_until("readyok").empty());
    for (int game = 0; game < 3; game++) {
        engine.line("position startpos");
        long long sent = now_ms();
        engine.line("go wtime 1000 btime 1000");
        // The limit is longer than the game clock, so a late answer is still read and reported
        // with its time below, not as missing output.
        std::vector<std::string> lines = engine.read_until("bestmove", 5000);
        long long took = now_ms() - sent;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "bestmove e2e4");
        // The whole clock is the bound a GUI enforces; the answer takes a few milliseconds.
        EXPECT_LT(took, 1000) << "the book lookup lost on time";
    }
}

}  // namespace
