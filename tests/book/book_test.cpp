// The book reader and the weighted choice, called directly on book files the tests write.
#include <gtest/gtest.h>

#include "board/board_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "book_file.h"
#include "platform/platform.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The open book is global state shared by all tests in the process, so it is closed both before
// and after each one. A test that fails halfway then cannot pass its book on to the next.
struct BookTest : BookFileTest {
    static void SetUpTestSuite() { board_test_tables(); }
    void SetUp() override { close_book(); }
    void TearDown() override {
        close_book();
        // This override replaces the base version, so the written files are removed only because
        // it is called here. The book is closed first.
        BookFileTest::TearDown();
    }
    // The engine never closes its book; the tests reopen many, so they close them.
    static void close_book() {
        // The stream is null when no book is open, and fclose must not be given null. It has to
        // run before book_init, while the global still holds the stream.
        if (book_stream) fclose(book_stream);
        book_init();
    }
    void open_book(const std::string& path) {
        // Lets a test open one book after another in a loop without leaking the stream of the one
        // before.
        close_book();
        book_open(path.c_str());
    }
    // Whatever a hostile book holds, a move returned must be legal in the position.
    static void expect_none_or_legal(const Board& board, Move move) {
        if (move == MOVE_NONE) return;
        // The generator takes a pointer to a board it may change, so it works on a copy and the
        // caller's position stays as it was.
        Board copy = board;
        MoveList list;
        generate_legal(&list, &copy);
        bool found = false;
        for (int i = 0; i < list.count; i++) found |= list.moves[i] == move;
        EXPECT_TRUE(found) << "book returned an illegal move " << move_text(move);
    }
};

TEST_F(BookTest, StartPositionKeyIsThePublishedPolyglotKey) {
    // Books made by any Polyglot tool are keyed with this value.
    EXPECT_EQ(board_at(START_FEN).key, 0x463B96181691FC9CULL);
}

TEST_F(BookTest, EntriesAreReadBigEndianAndAPartialTailIsIgnored) {
    // 33 bytes: two whole entries and one stray byte.
    std::string path = make_book("tail", {{0x0102030405060708ULL, 0x090A, 0x0B0C},
                                          {0xF1F2F3F4F5F6F7F8ULL, 0xF9FA, 0xFBFC}},
                                 "\x7F");
    open_book(path);
    ASSERT_NE(book_stream, nullptr);
    // 33 / 16 rounds down to 2, so the stray byte does not count as a third entry.
    EXPECT_EQ(book_entry_count, 2);

    BookEntry entry;
    // Entry 1 is read before entry 0, so the reader must go to the place of the index asked for
    // and cannot get by with reading on in sequence.
    read_entry(&entry, 1);
    EXPECT_EQ(entry.key, 0xF1F2F3F4F5F6F7F8ULL);
    EXPECT_EQ(entry.move, 0xF9FA);
    EXPECT_EQ(entry.weight, 0xFBFC);
    // write_book ends each entry with the bytes A1 B2 C3 D4, which read big-endian give these two
    // values.
    EXPECT_EQ(entry.learn_first, 0xA1B2);
    EXPECT_EQ(entry.learn_second, 0xC3D4);
    read_entry(&entry, 0);
    EXPECT_EQ(entry.key, 0x0102030405060708ULL);
    EXPECT_EQ(entry.move, 0x090A);
    EXPECT_EQ(book_find(0xF1F2F3F4F5F6F7F8ULL), 1);
}

TEST_F(BookTest, FindGivesTheFirstEntryOfAKeyOrTheCount) {
    // Keys with the top bit set must sort above the others (unsigned order).
    std::vector<uint64_t> keys = {5, 9, 9, 9, 20, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL,
                                  0xFFFFFFFFFFFFFFF0ULL, 0xFFFFFFFFFFFFFFF0ULL};
    std::vector<TestBookEntry> entries;
    // Only the keys matter to the search, so move and weight are the same filler everywhere.
    for (uint64_t k : keys) entries.push_back({k, 1, 1});
    open_book(make_book("find", entries));
    int count = int(keys.size());
    ASSERT_EQ(book_entry_count, count);

    // Key 9 stands at indexes 1, 2 and 3, and the first must be given. Keys 0, 7, 21 and the
    // highest possible one are absent, falling before, between and after the stored keys, and all
    // give the count, 9. A signed comparison would put 0x8000000000000000 below 5 and miss it.
    struct Case {
        uint64_t key;
        int index;
    } cases[] = {{5, 0}, {9, 1}, {20, 4}, {0x7FFFFFFFFFFFFFFFULL, 5}, {0x8000000000000000ULL, 6},
                 {0xFFFFFFFFFFFFFFF0ULL, 7}, {0, count}, {7, count}, {21, count},
                 {0xFFFFFFFFFFFFFFFFULL, count}};
    for (const Case& c : cases) EXPECT_EQ(book_find(c.key), c.index) << "key " << c.key;

    // With one entry the search has no room to narrow: a hit must give 0 and a miss the count, 1.
    open_book(make_book("single", {{42, 1, 1}}));
    EXPECT_EQ(book_find(42), 0);
    EXPECT_EQ(book_find(41), 1);
}

TEST_F(BookTest, SingleStartEntryIsPlayed) {
    Board board = board_at(START_FEN);
    open_book(make_book("start", {{board.key, book_code("e2e4"), 1}}));
    Move move = book_pick_move(&board);
    // From-square times 64 plus to-square: e2 is 1 * 8 + 4 = 12 and e4 is 3 * 8 + 4 = 28, so the
    // move is 796. These are the same bits that book_code writes for a move without promotion.
    EXPECT_EQ(move, 12 * 64 + 28);
    EXPECT_EQ(move_text(move), "e2e4");
}

TEST_F(BookTest, NoBookMoveCases) {
    Board start = board_at(START_FEN);
    Board other = board_at("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // Every entry but the one under another key is found by its key, so there the refusal must
    // come from the weight or the move code. The last two take the playable e2e4 (0x031C) and
    // spoil only the bits above the squares: promotion number 5, which is no piece, and the top
    // bit, giving 0x831C.
    struct Case {
        const char* name;
        std::vector<TestBookEntry> entries;
    } cases[] = {
        {"empty", {}},
        {"not_in_book", {{other.key, book_code("e2e4"), 1}}},
        {"zero_weights", {{start.key, book_code("e2e4"), 0}, {start.key, book_code("d2d4"), 0}}},
        {"illegal_move", {{start.key, book_code("e2e5"), 10}}},
        {"bad_promotion_number", {{start.key, book_code("e2e4", 5), 10}}},
        {"top_bit_set", {{start.key, uint16_t(0x8000 | book_code("e2e4")), 10}}},
    };
    for (const Case& c : cases) {
        open_book(make_book(c.name, c.entries));
        EXPECT_EQ(book_pick_move(&start), MOVE_NONE) << c.name;
    }
    // Without closing first, a null stream after the failed open could not be told from the stream
    // of the last case.
    close_book();
    book_open(book_test_path("never_written").c_str());
    EXPECT_EQ(book_stream, nullptr);
    EXPECT_EQ(book_pick_move(&start), MOVE_NONE);
}

TEST_F(BookTest, WeightsSetTheShareOfEachMove) {
    Board board = board_at(START_FEN);
    const char* moves[] = {"e2e4", "d2d4", "g1f3"};
    // Weight i belongs to move i, so a case can hold at most three. Zero is tried both first and
    // last, to catch a choice that falls on an entry at either edge. The last case adds up to
    // 131070, which no longer fits in 16 bits.
    struct Case {
        std::vector<int> weights;
    } cases[] = {{{1, 3}}, {{0, 5}}, {{5, 0}}, {{1, 1, 2}}, {{65535, 65535}}};
    // A fixed seed makes the run repeatable, so a share outside the tolerance comes from the code
    // and not from chance.
    platform_random_seed(12345);
    const int picks = 20000;
    for (const Case& c : cases) {
        std::vector<TestBookEntry> entries;
        int total = 0;
        for (size_t i = 0; i < c.weights.size(); i++) {
            entries.push_back({board.key, book_code(moves[i]), uint16_t(c.weights[i])});
            total += c.weights[i];
        }
        open_book(make_book("weights", entries));
        std::vector<int> counts(c.weights.size(), 0);
        for (int n = 0; n < picks; n++) {
            std::string played = move_text(book_pick_move(&board));
            // An answer that is none of the listed moves, or no move at all, raises no counter and
            // shows up as shares that are too small.
            for (size_t i = 0; i < c.weights.size(); i++) counts[i] += played == moves[i];
        }
        for (size_t i = 0; i < c.weights.size(); i++) {
            // For weights 1, 1 and 2 the total is 4, so the expected shares are 0.25, 0.25 and
            // 0.5.
            double expected = double(c.weights[i]) / total;
            double share = double(counts[i]) / picks;
            // About seven standard deviations for the 1:3 case at 20000 picks.
            EXPECT_NEAR(share, expected, 0.02) << "move " << moves[i] << " of case " << i;
            // The tolerance alone would let 400 of the 20000 picks through, yet a move of weight 0
            // must not be played even once.
            if (c.weights[i] == 0) {
                EXPECT_EQ(counts[i], 0);
            }
        }
    }
}

TEST_F(BookTest, CastlingEntriesArePlayedAsCastling) {
    const char* fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    const char* black_fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
    struct Case {
        const char* fen;
        const char* entry;
        const char* played;  // "" for no book move
    } cases[] = {
        {fen, "e1h1", "e1g1"},
        {fen, "e1a1", "e1c1"},
        {black_fen, "e8h8", "e8g8"},
        {black_fen, "e8a8", "e8c8"},
        // Without the right, the entry is no move of this position.
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w Qkq - 0 1", "e1h1", ""},
        // A queen on e1 taking its own rook's square is nothing either.
        {"4k3/4p3/8/8/8/8/8/K3Q2R w - - 0 1", "e1h1", ""},
    };
    for (const Case& c : cases) {
        Board board = board_at(c.fen);
        open_book(make_book("castle", {{board.key, book_code(c.entry), 1}}));
        Move move = book_pick_move(&board);
        if (*c.played == 0) {
            EXPECT_EQ(move, MOVE_NONE) << c.fen << " " << c.entry;
            continue;
        }
        EXPECT_EQ(move_text(move), c.played) << c.fen << " " << c.entry;
        // The text e1g1 only names two squares. The kind shows that the move was taken as
        // castling, which also brings the rook along.
        EXPECT_EQ(move_kind(move), MOVE_CASTLE) << c.entry;
    }
}

TEST_F(BookTest, PromotionAndEnPassantEntriesArePlayed) {
    Board board = board_at("8/4P1k1/8/8/8/8/8/4K3 w - - 0 1");
    struct Case {
        int number;
        const char* played;
    } cases[] = {{1, "e7e8n"}, {2, "e7e8b"}, {3, "e7e8r"}, {4, "e7e8q"}};
    for (const Case& c : cases) {
        // All four entries have the same squares and differ only in the promotion number, so that
        // number alone must select the piece.
        open_book(make_book("promote", {{board.key, book_code("e7e8", c.number), 1}}));
        EXPECT_EQ(move_text(book_pick_move(&board)), c.played);
    }
    // The book writes an en-passant capture as the plain pawn move.
    Board ep = board_at("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2");
    open_book(make_book("ep", {{ep.key, book_code("e5d6"), 1}}));
    Move move = book_pick_move(&ep);
    EXPECT_EQ(move_text(move), "e5d6");
    // The entry says nothing of the capture, so the kind has to come from the position, where d6
    // is the en-passant square.
    EXPECT_EQ(move_kind(move), MOVE_EN_PASSANT);
}

TEST_F(BookTest, HostileFilesNeitherCrashNorHang) {
    Board board = board_at(START_FEN);
    std::string garbage;
    // The formula gives the same bytes on each run, so a failure can be repeated. 1000 bytes make
    // 62 whole entries and 8 bytes left over.
    for (int i = 0; i < 1000; i++) garbage += char((i * 7919 + 13) & 0xFF);
    // Unsorted: the start key among keys on both sides of it, in no order.
    std::vector<TestBookEntry> unsorted = {{~0ULL, 1, 1},
                                           {board.key, book_code("e2e4"), 1},
                                           {1, book_code("d2d4"), 1},
                                           {board.key, book_code("a1a1"), 9},
                                           {0, 0, 0},
                                           {board.key ^ 1, book_code("g1f3"), 1}};
    // Every entry of the start position, with every kind of move code.
    std::vector<TestBookEntry> all_codes;
    // Steps of 97 give 676 codes spread over the whole 16-bit range. As 97 is odd, the low bits
    // change from one code to the next, so squares and promotion numbers vary together.
    for (int code = 0; code < 65536; code += 97) all_codes.push_back({board.key, uint16_t(code), 7});
    struct Case {
        const char* name;
        std::vector<TestBookEntry> entries;
        std::string extra;
    } cases[] = {
        {"truncated", {}, std::string(15, '\x55')},
        {"text", {}, "This is not an opening book at all, just some words.\n"},
        {"garbage", {}, garbage},
        {"unsorted", unsorted, ""},
        {"all_codes", all_codes, "\x01\x02"},
    };
    for (const Case& c : cases) {
        open_book(make_book(c.name, c.entries, c.extra));
        // The choice is random, so one call would try only one of the entries; repeating it gives
        // others a chance to be picked.
        for (int n = 0; n < 20; n++) expect_none_or_legal(board, book_pick_move(&board));
    }
    // A directory or a pipe given as the book is no book (a pipe must not block the open).
    close_book();
    book_open(".");
    EXPECT_EQ(book_stream, nullptr);
    std::string fifo = book_test_path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    files.push_back(fifo);
    // A blocking open of a pipe for reading waits for a writer, and none ever comes here, so a
    // plain open would hang the test instead of failing it.
    book_open(fifo.c_str());
    EXPECT_EQ(book_stream, nullptr);
}

TEST_F(BookTest, BookShrunkBehindTheEnginesBackIsFatal) {
    Board board = board_at(START_FEN);
    // Large enough that the entries read lie outside what the C library buffered at the open.
    std::vector<TestBookEntry> entries;
    // The keys 0 to 998 sort below the start key, so the wanted entry comes last, at byte 999 * 16
    // = 15984.
    for (uint64_t k = 0; k < 999; k++) entries.push_back({k, 1, 1});
    entries.push_back({board.key, book_code("e2e4"), 1});
    std::string path = make_book("shrunk", entries);
    open_book(path);
    // The file is emptied only after the open, so the entry count taken then still promises 1000
    // entries that can no longer be read.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    // The pick ends the process, so the macro runs it in a child and checks that child's exit
    // status and error output. The test process itself goes on.
    EXPECT_EXIT(book_pick_move(&board), ::testing::ExitedWithCode(1),
                "read_integer\\(\\): fgetc\\(\\): EOF reached");
}

}  // namespace
