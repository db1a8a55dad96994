// board_check: a consistent board passes, and each kind of stale incremental field is named.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "board/board.h"
#include "board/board_test_util.h"

namespace {

const char* const kFen = "r3k2r/pp1n1ppp/2p1pn2/q2p4/1bPP4/2N1PN2/PPQB1PPP/R3KB1R w KQkq - 2 9";

TEST(BoardCheck, PassesAfterMovesAndUndos) {
    board_test_tables();
    Board b = board_at(kFen);
    EXPECT_EQ(board_check(&b), nullptr);
    MoveList list;
    generate_legal(&list, &b);
    // Keeps the loop from passing on an empty or badly short move list.
    ASSERT_GT(list.count, 20);
    for (int i = 0; i < list.count; i++) {
        MoveUndo undo;
        make_move(&b, list.moves[i], &undo);
        const char* after_make = board_check(&b);
        // The same board serves every move, so it is restored before the results are judged;
        // anything unmake_move left behind would carry over into the next move.
        unmake_move(&b, list.moves[i], &undo);
        EXPECT_EQ(after_make, nullptr) << move_text(list.moves[i]);
        EXPECT_EQ(board_check(&b), nullptr) << "after unmake " << move_text(list.moves[i]);
    }
}

TEST(BoardCheck, NamesTheStaleField) {
    board_test_tables();
    // Each lambda breaks one field and leaves the data it is derived from alone, or the reverse:
    // swapping two entries of the piece list leaves list_index pointing at their old slots. White
    // has eight pawns here, so 7 is a real slot, but not the first pawn's. The last case
    // overwrites the 0 that ends Black's list.
    const struct {
        const char* field;
        std::function<void(Board&)> spoil;
    } cases[] = {
        {"material", [](Board& b) { b.material[BLACK] += 1; }},
        {"kind_count", [](Board& b) { b.kind_count[KIND_WN] += 1; }},
        {"pawn_files", [](Board& b) { b.pawn_files[WHITE][4] ^= 2; }},
        {"occupied", [](Board& b) { b.occupied ^= 1; }},
        {"piece-square sums", [](Board& b) { b.pst_endgame += 1; }},
        {"key", [](Board& b) { b.key ^= 1; }},
        {"pawn_key", [](Board& b) { b.pawn_key ^= 1; }},
        {"material_key", [](Board& b) { b.material_key ^= 1; }},
        {"list_index of a pawn", [](Board& b) { b.list_index[b.pawns[WHITE][0]] = 7; }},
        {"list_index of a piece", [](Board& b) { std::swap(b.pieces[WHITE][1], b.pieces[WHITE][2]); }},
        {"list end", [](Board& b) { b.pieces[BLACK][b.piece_count[BLACK]] = SQ_A1; }},
    };
    for (const auto& c : cases) {
        // A fresh board for each case keeps one case's damage from being reported in the next.
        Board b = board_at(kFen);
        c.spoil(b);
        const char* found = board_check(&b);
        ASSERT_NE(found, nullptr) << c.field;
        EXPECT_STREQ(found, c.field);
    }
}

}  // namespace
