// Fischer Random positions: castling fields, castling moves and their text, perft.
#include <gtest/gtest.h>

#include "board_test_util.h"
#include "engine_process.h"

namespace {

void check_suite(uint64_t max_count) {
    auto cases = perft_cases("chess960.epd");
    ASSERT_GE(cases.size(), 30u);
    for (const PerftCase& c : cases) {
        static Board b;
        b = board_at(c.fen, true);
        for (size_t d = 1; d <= c.counts.size(); d++) {
            if (c.counts[d - 1] > max_count) break;
            EXPECT_EQ(perft_by_making(&b, int(d)), c.counts[d - 1]) << c.fen << " depth " << d;
        }
    }
}

}  // namespace

TEST(Chess960, PerftHardCasesShallow) { check_suite(300000); }

TEST(Chess960Slow, PerftHardCasesFull) { check_suite(UINT64_MAX); }

TEST(Chess960, CastlingFieldsNameTheirRooks) {
    struct Case {
        const char* fen;
        int rights;
        int rooks[4];  // white short, white long, black short, black long; 0 without the right
    } cases[] = {
        // Shredder-FEN and X-FEN for the same start position
        {"nrbbknqr/pppppppp/8/8/8/8/PPPPPPPP/NRBBKNQR w HBhb - 0 1", 15, {SQ_H1, SQ_B1, SQ_H8, SQ_B8}},
        {"nrbbknqr/pppppppp/8/8/8/8/PPPPPPPP/NRBBKNQR w KQkq - 0 1", 15, {SQ_H1, SQ_B1, SQ_H8, SQ_B8}},
        {"nrbbknqr/pppppppp/8/8/8/8/PPPPPPPP/NRBBKNQR w bhBH - 0 1", 15, {SQ_H1, SQ_B1, SQ_H8, SQ_B8}},
        // K/Q mean the outermost rook; a file letter names an inner one
        {"1r2k1r1/8/8/8/8/8/8/RR2K2R w KQkq - 0 1", 15, {SQ_H1, SQ_A1, SQ_G8, SQ_B8}},
        {"1r2k1r1/8/8/8/8/8/8/RR2K2R w KBkq - 0 1", 15, {SQ_H1, SQ_B1, SQ_G8, SQ_B8}},
        // the first letter for a side wins
        {"4k3/8/8/8/8/8/8/4K1RR w GH - 0 1", 1, {SQ_G1, 0, 0, 0}},
        // dropped: no rook on that file or side, the king's own file, the king off its first rank,
        // a rook of the other colour
        {"4k3/8/8/8/8/8/8/R3K3 w HA - 0 1", 2, {0, SQ_A1, 0, 0}},
        {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", 0, {0, 0, 0, 0}},
        {"4k3/8/8/8/8/8/8/4K2R w E - 0 1", 0, {0, 0, 0, 0}},
        {"4k3/8/8/8/8/8/4K3/R6R w HA - 0 1", 0, {0, 0, 0, 0}},
        {"r3k3/8/8/8/8/8/8/4K3 w A - 0 1", 0, {0, 0, 0, 0}},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Board b = board_at(c.fen, true);
        EXPECT_EQ(b.castle_rights, c.rights) << c.fen;
        for (int slot = 0; slot < 4; slot++) EXPECT_EQ(b.castle_rook[slot], c.rooks[slot]) << c.fen << " slot " << slot;
    }
}

TEST(Chess960, CastlingIsTheKingOntoItsRook) {
    struct Case {
        const char* fen;
        const char* castling;   // the castling move's text
        const char* not_legal;  // a two-square king step that is not castling here, if any
        const char* after;      // the position after the castling
    } cases[] = {
        {"3k4/8/8/8/8/8/8/R1K5 w A - 0 1", "c1a1", nullptr, "3k4/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"3k4/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", "e1g1", "3k4/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"3k4/8/8/8/8/8/8/1R2K3 w B - 0 1", "e1b1", "e1c1", "3k4/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"1r1k4/8/8/8/8/8/8/4K3 b b - 0 1", "d8b8", nullptr, "2kr4/8/8/8/8/8/8/4K3 w - - 1 2"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RN3K1R w HA - 0 1", "f1h1", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Board b = board_at(c.fen, true);
        const Move m = move_parse(&b, c.castling);
        EXPECT_EQ(move_kind(m), MOVE_CASTLE) << c.fen;
        EXPECT_EQ(move_text(m), c.castling);
        std::set<std::string> legal = legal_after(c.fen, "", true);
        EXPECT_EQ(legal.count(c.castling), 1u) << c.fen;
        if (c.not_legal != nullptr) {
            EXPECT_EQ(legal.count(c.not_legal), 0u) << c.fen;
        }
        if (c.after != nullptr) {
            EXPECT_EQ(legal_after(c.fen, c.castling, true), legal_after(c.after, "", true)) << c.fen;
        }
    }
    // Without chess960 the two-square step stays castling and the king cannot take its rook.
    const char* standard = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
    std::set<std::string> legal = legal_after(standard);
    EXPECT_EQ(legal.count("e1g1"), 1u);
    EXPECT_EQ(legal.count("e1h1"), 0u);
    Board b = board_at(standard);
    EXPECT_EQ(move_kind(move_parse(&b, "e1h1")), MOVE_NORMAL);
}

TEST(Chess960, ToolReadsFischerRandomFieldsOnlyWhenAsked) {
    const char* fen = "nrbbknqr/pppppppp/8/8/8/8/PPPPPPPP/NRBBKNQR w HBhb - 0 1";
    RunResult r = run_binary(CORVANE_TOOL, {"perft", "--chess960", "4", fen}, "");
    ASSERT_EQ(r.status, 0);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), "nodes 168775");  // stockfish's count with UCI_Chess960
    // Without the flag the field is not standard FEN, and a bad letter is bad either way.
    r = run_binary(CORVANE_TOOL, {"perft", "1", fen}, "");
    EXPECT_EQ(r.err, "board_from_fen(): bad FEN (pos=46)\n");
    r = run_binary(CORVANE_TOOL, {"perft", "--chess960", "1", "4k3/8/8/8/8/8/8/R3K2R w HX - 0 1"}, "");
    EXPECT_EQ(r.err, "board_from_fen(): bad FEN (pos=25)\n");
    // divide writes castling as the king taking its rook.
    r = run_binary(CORVANE_TOOL, {"divide", "--chess960", "1", "4k3/8/8/8/8/8/8/1R2K2R w HB - 0 1"}, "");
    ASSERT_EQ(r.status, 0);
    bool short_castle = false, long_castle = false;
    for (const std::string& l : r.out) short_castle |= l == "e1h1: 1", long_castle |= l == "e1b1: 1";
    EXPECT_TRUE(short_castle && long_castle);
}
