// FEN reading and board completion: accepted positions with their fields, and rejected
// texts and positions with the engine's exact message and exit status.
#include <gtest/gtest.h>

#include "board_test_util.h"
#include "engine_process.h"

namespace {

RunResult perft1(const std::string& fen) { return run_binary(CORVANE_TOOL, {"perft", "1", fen}, ""); }

TEST(Fen, RejectedTextsNameThePosition) {
    struct Case {
        const char* fen;
        int pos;
    };
    const Case cases[] = {
        {"ppppppppp/8/8/8/8/8/8/8 w - - 0 1", 8},                              // ninth man on a rank
        {"p8/8/8/8/8/8/8/8 w - - 0 1", 1},                                     // digit passes file h
        {"7/8/8/8/8/8/8/8 w - - 0 1", 1},                                      // rank too short
        {"4k3/8/8/0/8/8/8/4K3 w - - 0 1", 8},                                  // '0' is no square count
        {"4k3/8/8/8/8/8/8 w - - 0 1", 15},                                     // seven ranks
        {"4k3/8/8/8/8/8/8/4K3", 19},                                           // ends after placement
        {" ", 0},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", 20},                                 // side letter
        {"4k3/8/8/8/8/8/8/4K3 w- - 0 1", 21},                                  // no blank after side
        {"r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1", 27},                            // castling out of order
        {"4k3/8/8/8/8/8/8/4K3 w X - 0 1", 22},                                 // unknown castling letter
        {"4k3/8/8/8/8/8/8/4K3 w Kk- 0 1", 24},                                 // no blank after castling
        {"4k3/8/8/8/8/8/8/4K3 w KQkq", 26},                                    // ends after castling
        {"4k3/8/8/8/8/8/8/4K3 w KQkq i6 0 1", 27},                             // en-passant file
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1", 54},  // white needs rank 6
    };
    for (const Case& c : cases) {
        RunResult r = perft1(c.fen);
        EXPECT_EQ(r.status, 1) << c.fen;
        EXPECT_EQ(r.err, "board_from_fen(): bad FEN (pos=" + std::to_string(c.pos) + ")\n") << c.fen;
        EXPECT_TRUE(r.out.empty()) << c.fen;
    }
}

TEST(Fen, ImpossiblePositionsAreRejected) {
    const char* cases[] = {
        "8/8/8/8/8/8/8/4K3 w - - 0 1",                                     // no black king
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",                                  // two white kings
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                                  // pawn on rank 8
        "4k3/8/8/8/8/8/p7/4K1p1 b - - 0 1",                                // black pawn on rank 1
        "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",                           // nine pawns
        "rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // seventeen white men
        "4k3/8/8/8/8/8/8/4K2r b - - 0 1",                                  // side not to move in check
    };
    for (const char* fen : cases) {
        RunResult r = perft1(fen);
        EXPECT_EQ(r.status, 1) << fen;
        EXPECT_EQ(r.err, "board_init_list(): illegal position\n") << fen;
    }
    // The side to move may stand in check from one or two men, never three.
    EXPECT_EQ(perft1("4k3/8/8/8/8/8/8/4K2q w - - 0 1").status, 0);
    EXPECT_EQ(perft1("4r2k/8/8/8/1b6/8/8/4K3 w - - 0 1").status, 0);
    RunResult r = perft1("4r2k/8/8/8/1b6/3n4/8/4K3 w - - 0 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "board_init_list(): illegal position\n");
}

TEST(Fen, TenWhiteBishopsWarnTwiceAndPlay) {
    RunResult r = perft1("BBBBBBBB/BB6/8/8/8/8/6p1/K6k w - - 0 1");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 3u);
    EXPECT_EQ(r.out[0], "illegal position!");
    EXPECT_EQ(r.out[1], "illegal position!");
    EXPECT_EQ(r.out[2].rfind("nodes ", 0), 0u);
}

TEST(Fen, StartPositionFields) {
    Board b = board_at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(b.piece_count[c], 8);
        EXPECT_EQ(b.pawn_count[c], 8);
        EXPECT_EQ(b.material[c], 4100);
        EXPECT_EQ(b.pieces[c][8], 0);
        EXPECT_EQ(b.pawns[c][8], 0);
    }
    EXPECT_EQ(b.total_count, 32);
    EXPECT_EQ(b.castle_rights, 15);
    EXPECT_EQ(b.ep_square, 0);
    EXPECT_EQ(b.turn, 0);
    EXPECT_EQ(b.history_count, 0);
    const int order[8] = {SQ_E1, SQ_D1, SQ_A1, SQ_H1, SQ_C1, SQ_F1, SQ_B1, SQ_G1};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(b.pieces[WHITE][i], order[i]);
        EXPECT_EQ(b.list_index[order[i]], i);
    }
    EXPECT_EQ(b.list_index[SQ_E4], -1);
    EXPECT_EQ(b.kind_count[KIND_WN], 2);
    EXPECT_EQ(b.kind_count[KIND_BK], 1);
    EXPECT_EQ(b.pawn_files[WHITE][square_column(SQ_E2)], 1 << 1);  // relative rank 2
    EXPECT_EQ(b.pawn_files[BLACK][square_column(SQ_E7)], 1 << 1);
    EXPECT_EQ(b.pawn_files[WHITE][3], 0);
}

TEST(Fen, OptionalFieldsAndSilentDrops) {
    struct Case {
        const char* fen;
        int castle_rights, ep_square, fifty, turn;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBN1 w KQkq - 0 1", 14, 0, 0, 0},       // rook gone
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 15, 0, 0, 1},    // no taker
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 15, SQ_E3, 0, 1},
        {"4k3/8/8/8/8/8/8/4K3 w  - 0 1", 0, 0, 0, 0},                                     // empty castling
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, 0, 0},                                         // ends after e.p.
        {"4k3/8/8/8/8/8/8/4K3 b - - 12 40", 0, 0, 12, 1},
        {"4k3/8/8/8/8/8/8/4K3 b - - 99999999999 1", 0, 0, BOARD_FIFTY_MAX, 1},           // clamped
        {"4k3/8/8/8/8/8/8/4K3 b - - x 1", 0, 0, 0, 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 3 1", 1 | 8, 0, 3, 1},
    };
    for (const Case& c : cases) {
        Board b = board_at(c.fen);
        EXPECT_EQ(b.castle_rights, c.castle_rights) << c.fen;
        EXPECT_EQ(b.ep_square, c.ep_square) << c.fen;
        EXPECT_EQ(b.fifty, c.fifty) << c.fen;
        EXPECT_EQ(b.turn, c.turn) << c.fen;
        EXPECT_EQ(b.history_count, c.fifty) << c.fen;
        for (int i = 0; i < c.fifty; i++) ASSERT_EQ(b.key_history[i], 0u) << c.fen;
    }
}

TEST(Fen, HistoryTrimKeepsWhatRepetitionCanReach) {
    static Board b;
    b = board_at("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // Shuffle the rook without a capture until the history passes its bound.
    const Move moves[4] = {move_make(SQ_A1, SQ_A2), move_make(SQ_E8, SQ_D8), move_make(SQ_A2, SQ_A1),
                           move_make(SQ_D8, SQ_E8)};
    MoveUndo u;
    for (int i = 0; i < BOARD_HISTORY_KEEP; i++) {
        make_move(&b, moves[i % 4], &u);
        board_history_trim(&b);
    }
    EXPECT_EQ(b.history_count, BOARD_HISTORY_KEEP);
    uint64_t last = b.key_history[b.history_count - 1];
    uint64_t four_back = b.key_history[b.history_count - 4];
    make_move(&b, moves[BOARD_HISTORY_KEEP % 4], &u);
    board_history_trim(&b);
    EXPECT_EQ(b.fifty, BOARD_FIFTY_MAX);
    EXPECT_EQ(b.history_count, BOARD_FIFTY_MAX);
    EXPECT_EQ(b.key_history[b.history_count - 2], last);
    EXPECT_EQ(b.key_history[b.history_count - 5], four_back);
    EXPECT_EQ(b.key_history[b.history_count - 4], b.key);  // the repetition is still seen
}

}  // namespace
