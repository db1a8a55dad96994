// Position keys, move text and the attack tables and tests.
#include <gtest/gtest.h>

#include <cstring>

#include "board_test_util.h"

namespace {

// Checks position keys, move text and attack tables against fixed expected values. Most tests
// build a board from a FEN with board_at, call one function and compare the result, so a failure
// points at one rule. The key tests also play moves through this helper, which parses each text
// against the board reached so far, so the moves must come in playing order. Its undo records are
// dropped, so the returned copy cannot be taken back. The table tests read global arrays by square
// difference plus DELTA_BIAS, after board_test_tables has been called.
Board after_moves(const char* fen, std::initializer_list<const char*> moves) {
    static Board b;
    b = board_at(fen);
    for (const char* text : moves) {
        MoveUndo u;
        make_move(&b, move_parse(&b, text), &u);
    }
    return b;
}

const char* start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Keys, PolyglotValues) {
    // Played moves and the same positions read from FEN give the published book keys.
    EXPECT_EQ(board_at(start_fen).key, 0x463B96181691FC9CULL);
    // No black pawn can capture on e3, so in the Polyglot scheme the en passant file stays out of
    // the key, even for the FEN that names e3.
    EXPECT_EQ(after_moves(start_fen, {"e2e4"}).key, 0x823C9B50FD114196ULL);
    EXPECT_EQ(board_at("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1").key, 0x823C9B50FD114196ULL);
    // Here White's e5 pawn stands beside the pawn that just went f7f5, so the en passant file does
    // go into the key.
    Board b = after_moves(start_fen, {"e2e4", "d7d5", "e4e5", "f7f5"});
    EXPECT_EQ(b.ep_square, SQ_F6);
    EXPECT_EQ(b.key, 0x22A48B5A8E47FF78ULL);
    EXPECT_EQ(board_at("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3").key, 0x22A48B5A8E47FF78ULL);
}

TEST(Keys, PawnAndMaterialKeysIgnoreWhatTheyShould) {
    // The second board moves the kings, rook and knight but keeps the pawns. The third swaps rook
    // and knight for a queen. Together they show that the pawn key ignores pieces and the material
    // key ignores squares.
    Board a = board_at("4k3/pp6/8/8/8/8/PP3N2/4K2R w - - 0 1");
    Board moved = board_at("3k4/pp6/8/8/8/2N5/PP6/R3K3 w - - 0 1");  // same men, elsewhere
    Board pieces_changed = board_at("4k3/pp6/8/8/8/8/PP6/4KQ2 w - - 0 1");
    EXPECT_EQ(a.material_key, moved.material_key);
    EXPECT_EQ(a.pawn_key, moved.pawn_key);
    EXPECT_EQ(a.pawn_key, pieces_changed.pawn_key);
    EXPECT_NE(a.material_key, pieces_changed.material_key);
    EXPECT_NE(a.key, moved.key);
}

TEST(MoveText, ParseAndFormat) {
    Board start = board_at(start_fen);
    Board promo = board_at("8/4P3/8/8/8/8/8/4K2k w - - 0 1");
    Board castle = board_at("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    Board rook_e1 = board_at("3k4/8/8/8/8/8/8/4R1K1 w - - 0 1");
    Board ep = board_at("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    Board no_ep = board_at("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3");
    struct Case {
        const Board* board;
        const char* text;
        int code;
        const char* formatted;  // nullptr: not expected to parse
    };
    // A code is from * 64 + to with a1 as 0 and h8 as 63, plus kind bits on top: e2e4 is 12 * 64 +
    // 28 = 796. The kind comes from the board, so e5f6 is en passant only when the FEN sets f6.
    // Text after the first move is ignored, and failed parses give 0.
    const Case cases[] = {
        {&start, "e2e4", 12 * 64 + 28, "e2e4"},
        {&start, "e2e4 e7e5", 12 * 64 + 28, "e2e4"},
        {&castle, "e1g1", (4 * 64 + 6) | 0x4000, "e1g1"},
        {&rook_e1, "e1c1", 4 * 64 + 2, "e1c1"},  // a rook on e1 is not castling
        {&promo, "e7e8q", (52 * 64 + 60) | 0xB000, "e7e8q"},
        {&promo, "e7e8n", (52 * 64 + 60) | 0x8000, "e7e8n"},
        {&ep, "e5f6", (36 * 64 + 45) | 0xC000, "e5f6"},
        {&no_ep, "e5f6", 36 * 64 + 45, "e5f6"},
        {&promo, "e7e8Q", 0, nullptr},
        {&promo, "e7e8x", 0, nullptr},
        {&start, "i9i9", 0, nullptr},
        {&start, "e2", 0, nullptr},
        {&start, "e2e", 0, nullptr},
        {&start, "", 0, nullptr},
        {&start, "a0a1", 0, nullptr},
    };
    for (const Case& c : cases) {
        Move m = move_parse(c.board, c.text);
        EXPECT_EQ(m, c.code) << c.text;
        if (c.formatted) {
            EXPECT_EQ(move_text(m), c.formatted) << c.text;
        }
    }
    // A promotion letter never combines with another kind (it would read as en passant).
    Board king_e1 = board_at("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    // Castling's 0x4000 joined with a promotion's 0x8000 would make 0xC000, the en passant kind.
    EXPECT_EQ(move_kind(move_parse(&king_e1, "e1g1q")), MOVE_PROMOTION);

    EXPECT_EQ(move_text(Move((52 * 64 + 60) | 0x8000)), "e7e8n");
    EXPECT_EQ(move_text(MOVE_NULL), "null");
    EXPECT_EQ(move_text(MOVE_NONE), "a1a1");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Six bytes are demanded even for a four-letter move, enough for five letters and the
    // terminator. On refusal the buffer stays untouched.
    EXPECT_FALSE(move_format(796, buffer, 5));
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_TRUE(move_format(796, buffer, 6));
    EXPECT_STREQ(buffer, "e2e4");
    EXPECT_EQ(move_promotion_piece(Move((52 * 64 + 60) | 0xB000)), WHITE_QUEEN);
    // The colour follows the destination rank: square 4 is e1, so the new piece is black, while 60
    // above is e8 and gives a white one.
    EXPECT_EQ(move_promotion_piece(Move((12 * 64 + 4) | 0x8000)), BLACK_KNIGHT);
    EXPECT_EQ(piece_letter(BLACK_ROOK), 'r');
    EXPECT_EQ(piece_letter(WHITE_KING), 'K');
}

TEST(Attacks, DeltaTables) {
    board_test_tables();
    // Differences count 16 per rank and 1 per file. The 64 bit is set one and two ranks away,
    // while 128 is gone at two.
    EXPECT_EQ(attack_mask[16 + DELTA_BIAS], 64 | 128);
    EXPECT_EQ(attack_mask[17 + DELTA_BIAS], 4 | 32 | 128);
    EXPECT_EQ(attack_mask[-15 + DELTA_BIAS], 8 | 32 | 128);
    EXPECT_EQ(attack_mask[32 + DELTA_BIAS], 64);
    EXPECT_EQ(attack_mask[33 + DELTA_BIAS], 16);
    EXPECT_EQ(king_distance[0 + DELTA_BIAS], 0);
    // 119 is 7 * 16 + 7, corner to corner. No two board squares differ by 8, hence the -1 on the
    // next line.
    EXPECT_EQ(king_distance[119 + DELTA_BIAS], 7);
    EXPECT_EQ(king_distance[8 + DELTA_BIAS], -1);
    // -51 is three steps of -17, so the line step is -17. A knight's jump of 33 lies on no line
    // and gives 0, yet move_step still holds it.
    EXPECT_EQ(line_step[-51 + DELTA_BIAS], -17);
    EXPECT_EQ(line_step[33 + DELTA_BIAS], 0);
    EXPECT_EQ(move_step[33 + DELTA_BIAS], 33);
    EXPECT_EQ(line_mask[15 + 17], 32);
    EXPECT_EQ(line_mask[-1 + 17], 64);
    // Rook one file left of the king, knight two ranks below it.
    EXPECT_EQ(king_approach_count[2][1 + DELTA_BIAS], 2);
    EXPECT_EQ(king_approach[2][1 + DELTA_BIAS][0], 2);
    EXPECT_EQ(king_approach[2][1 + DELTA_BIAS][1], 16);
    // A zero ends the list right after its counted entries.
    EXPECT_EQ(king_approach[2][1 + DELTA_BIAS][2], 0);
    EXPECT_EQ(king_approach[0][32 + DELTA_BIAS][0], 33);
    EXPECT_EQ(king_approach[0][32 + DELTA_BIAS][1], 31);
    EXPECT_EQ(approach_kind[BLACK_QUEEN], 3);
    EXPECT_EQ(approach_kind[WHITE_KING], -1);
}

TEST(Attacks, SquareAttackedCheckersAndPins) {
    // A rook behind its own man does not attack past it; the edge stops every walk.
    Board rook_only = board_at("4k3/8/8/8/8/8/4N3/4RK2 b - - 0 1");
    EXPECT_FALSE(square_attacked(&rook_only, SQ_E5, WHITE));
    EXPECT_TRUE(square_attacked(&rook_only, SQ_D4, WHITE));   // the knight
    EXPECT_FALSE(square_attacked(&rook_only, SQ_A8, WHITE));
    EXPECT_TRUE(square_attacked(&rook_only, SQ_A1, WHITE));   // along the first rank
    Board pawns = board_at("4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(square_attacked(&pawns, SQ_E4, BLACK));
    EXPECT_TRUE(square_attacked(&pawns, SQ_C4, BLACK));
    EXPECT_FALSE(square_attacked(&pawns, SQ_D4, BLACK));
    EXPECT_FALSE(square_attacked(&pawns, SQ_E6, BLACK));

    Board two = board_at("4r2k/8/8/8/8/5n2/8/4K3 w - - 0 1");
    CheckInfo info;
    ASSERT_EQ(board_checkers(&two, &info), 2);
    EXPECT_EQ(info.squares[0], SQ_E8);
    // The step leads from the king towards the checker, here one rank up. A knight check cannot be
    // blocked, so its step is 0.
    EXPECT_EQ(info.steps[0], 16);
    EXPECT_EQ(info.squares[1], SQ_F3);
    EXPECT_EQ(info.steps[1], 0);
    // The checker list ends with a zero entry.
    EXPECT_EQ(info.squares[2], 0);
    Board pawn_check = board_at("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1");
    ASSERT_EQ(board_checkers(&pawn_check, &info), 1);
    EXPECT_EQ(info.squares[0], SQ_D2);
    Board blocked = board_at("4r2k/8/8/4p3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(board_checkers(&blocked, &info), 0);

    Board pinned = board_at("7k/8/8/4q3/8/8/1B6/K7 w - - 0 1");
    // A pin needs an enemy slider that moves along the line through king and man. The rook on e5
    // fails on the diagonal, and the queen of the same colour fails as an attacker.
    EXPECT_TRUE(piece_is_pinned(&pinned, SQ_B2));
    Board not_pinned = board_at("7k/8/8/4r3/8/8/1B6/K7 w - - 0 1");
    EXPECT_FALSE(piece_is_pinned(&not_pinned, SQ_B2));
    Board own_behind = board_at("6k1/8/8/4Q3/8/8/1B6/K7 w - - 0 1");
    EXPECT_FALSE(piece_is_pinned(&own_behind, SQ_B2));
}

}  // namespace
