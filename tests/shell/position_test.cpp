// The position command on the game board, in-process.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "shell/shell.h"

namespace {

struct PositionCommand : ::testing::Test {
    static void SetUpTestSuite() { shell_tables_init(); }

    // The game board after the line equals the board set from `fen`, keys and all.
    static void expect_position(const std::string& line, const char* fen) {
        parse_position_args(line.c_str());
        Board expected;
        board_from_fen(&expected, fen);
        for (int sq = 0; sq < 256; sq++) ASSERT_EQ(game_board.squares[sq], expected.squares[sq]) << line;
        EXPECT_EQ(game_board.turn, expected.turn) << line;
        EXPECT_EQ(game_board.castle_rights, expected.castle_rights) << line;
        EXPECT_EQ(game_board.ep_square, expected.ep_square) << line;
        EXPECT_EQ(game_board.fifty, expected.fifty) << line;
        EXPECT_EQ(game_board.key, expected.key) << line;
    }
};

}  // namespace

TEST_F(PositionCommand, MovesArePlayedFromStartOrFen) {
    const char* after_e4_e5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
    struct Case {
        const char* line;
        const char* fen;
    } cases[] = {
        {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"position startpos moves e2e4 e7e5", after_e4_e5},
        {"position anything moves e2e4 e7e5", after_e4_e5},  // every line without "fen " is the start
        {"position startpos moves   e2e4    e7e5   ", after_e4_e5},
        {"position startpos moves ", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        // castling by the king's two-square move
        {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8",
         "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"},
        // a rook on e1 moving to g1 is an ordinary move
        {"position fen 3k4/8/8/8/8/8/8/4R2K w - - 0 1 moves e1g1", "3k4/8/8/8/8/8/8/6RK b - - 1 1"},
        // promotion with the mover's colour, then a black one
        {"position fen 8/4P1k1/8/8/8/8/3p4/K7 w - - 0 1 moves e7e8q d2d1n", "4Q3/6k1/8/8/8/8/8/K2n4 w - - 0 2"},
        // en passant capture
        {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1 moves e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1"},
        // a promotion letter directly followed by the next move
        {"position fen 8/4P1k1/8/8/8/8/8/K7 w - - 0 1 moves e7e8rg7g6", "4R3/8/6k1/8/8/8/8/K7 w - - 1 2"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        expect_position(c.line, c.fen);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.line;
    }
}

TEST_F(PositionCommand, IllegalOrMalformedMoveStopsTheList) {
    struct Case {
        const char* line;
        const char* fen;      // the position reached before the bad move
        const char* message;
    } cases[] = {
        {"position startpos moves e2e4 e7e4 d2d4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         "info string illegal move e7e4\n"},
        {"position startpos moves e2e4 zz9 d2d4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         "info string illegal move zz9\n"},
        {"position startpos moves e2", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "info string illegal move e2\n"},
        // castling through check is not legal
        {"position fen 4k3/8/8/8/8/8/5r2/4K2R w K - 0 1 moves e1g1", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1",
         "info string illegal move e1g1\n"},
        // moving into check
        {"position fen 4k3/8/8/8/8/8/3r4/4K3 w - - 0 1 moves e1d1 e8e7", "4k3/8/8/8/8/8/3K4/8 b - - 0 1",
         "info string illegal move e1d1\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        parse_position_args(c.line);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.message) << c.line;
        if (std::string(c.line).find("e1d1") != std::string::npos) continue;  // checked below
        Board expected;
        board_from_fen(&expected, c.fen);
        EXPECT_EQ(game_board.key, expected.key) << c.line;
    }
    // The board before the illegal king move is the FEN position itself.
    Board expected;
    board_from_fen(&expected, "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1");
    EXPECT_EQ(game_board.key, expected.key);
}

TEST_F(PositionCommand, AVeryLongGameFitsTheKeyHistory) {
    std::string line = "position startpos moves";
    for (int i = 0; i < 3000; i++) line += " g1f3 g8f6 f3g1 f6g8";
    testing::internal::CaptureStdout();
    parse_position_args(line.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_LT(game_board.history_count, KEY_HISTORY_SIZE - 512);
    EXPECT_GE(game_board.history_count, game_board.fifty < 102 ? game_board.fifty : 0);
    Board start;
    board_from_fen(&start, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(game_board.key, start.key);
    // The repetition four plies back is still on the history.
    EXPECT_EQ(game_board.key_history[game_board.history_count - 4], start.key);
}
