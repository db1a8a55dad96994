// The book through the engine: book files the tests write, set with "BookFile".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "book_file.h"
#include "engine_process.h"
#include "shell/shell.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct BookEngineTest : BookFileTest {
    static void SetUpTestSuite() { shell_tables_init(); }
    static uint64_t key_of(const char* fen) {
        Board board;
        board_from_fen(&board, fen);
        return board.key;
    }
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
    EXPECT_FALSE(any_starts_with(lines, "info depth 2")) << "searched instead of playing the book move";
    int book_lines = 0;
    for (const std::string& l : lines) {
        if (l.rfind("info multipv 1 depth 1 ", 0) == 0) {
            book_lines++;
            EXPECT_NE(l.find(" score cp 1 "), std::string::npos) << l;
            EXPECT_EQ(l.substr(l.size() - 8), " pv e2e4") << l;
        }
    }
    EXPECT_EQ(book_lines, 1);
    engine.line("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.stderr_text(), "");
}

TEST_F(BookEngineTest, WithoutABookMoveTheEngineSearchesSilently) {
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
    for (int i = 0; i < picks; i++) {
        engine.line("go depth 20");
        std::vector<std::string> lines = engine.read_until("bestmove");
        ASSERT_FALSE(lines.empty());
        e4 += lines.back() == "bestmove e2e4";
        d4 += lines.back() == "bestmove d2d4";
    }
    EXPECT_EQ(e4 + d4, picks);
    // The seed is the clock; 0.12 is more than five standard deviations at 400 picks.
    EXPECT_NEAR(double(e4) / picks, 0.75, 0.12) << e4 << " of " << picks;
}

TEST_F(BookEngineTest, CastlingAndPromotionEntriesArePlayed) {
    struct Case {
        const char* fen;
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
        engine.line("stop");
        lines = engine.read_until("bestmove");
        EXPECT_FALSE(lines.empty());
    }
}

TEST_F(BookEngineTest, OwnBookIsReadAtTheFirstInitialisationAndAtEverySearch) {
    std::string path = make_book("start", {{key_of(START_FEN), book_code("a2a3"), 1}});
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
        engine.line("setoption name BookFile value " + path);
        if (*c.before_init) engine.line(c.before_init);
        engine.line("isready");
        ASSERT_FALSE(engine.read_until("readyok").empty());
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.command);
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

}  // namespace
