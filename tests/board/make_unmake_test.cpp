// make_move / unmake_move keep every derived field exact: after unmake the board is what
// it was, and after make every list, count, sum and key equals a from-scratch rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "board_test_util.h"

namespace {

// Plays the legal move trees of the perft suites and compares the whole board state after each
// step. After a move, the running fields are checked against a rebuild from the squares; after the
// move is taken back, against a copy saved before it. Walker drives both checks and keeps the
// first failure as text, so a failing test names the move and the field. The piece-square table is
// swapped for a patterned one before boards are set up, because the running sums are built from
// it. The last test pins single fields for chosen special moves.
#define DIFF_FIELD(name)                                                      \
    if (std::memcmp(&a.name, &b.name, sizeof a.name) != 0) return #name;

// Name of the first field that differs (lazy_eval_margin and the history beyond
// history_count excepted), or "" when the boards are the same.
std::string first_difference(const Board& a, const Board& b) {
    // DIFF_FIELD returns from the enclosing function at the first mismatch and needs a and b in
    // scope. It compares whole arrays, so list order and entries beyond the counts must be
    // restored too.
    DIFF_FIELD(material)
    DIFF_FIELD(squares)
    DIFF_FIELD(list_index)
    DIFF_FIELD(pieces)
    DIFF_FIELD(piece_count)
    DIFF_FIELD(pawns)
    DIFF_FIELD(pawn_count)
    DIFF_FIELD(total_count)
    DIFF_FIELD(kind_count)
    DIFF_FIELD(pawn_files)
    DIFF_FIELD(occupied)
    DIFF_FIELD(men)
    DIFF_FIELD(turn)
    DIFF_FIELD(castle_rights)
    DIFF_FIELD(ep_square)
    DIFF_FIELD(fifty)
    DIFF_FIELD(history_count)
    DIFF_FIELD(capture_square)
    DIFF_FIELD(pst_opening)
    DIFF_FIELD(pst_endgame)
    DIFF_FIELD(key)
    DIFF_FIELD(pawn_key)
    DIFF_FIELD(material_key)
    if (std::memcmp(a.key_history, b.key_history, sizeof(uint64_t) * a.history_count) != 0) return "key_history";
    return "";
}

std::vector<int> sorted_after_king(const int* list, int count) {
    // The count includes the king at index 0, so the range is valid only while the king is listed.
    std::vector<int> v(list + 1, list + count);
    std::sort(v.begin(), v.end());
    return v;
}

// Compares an incrementally kept board with board_init_list's rebuild of it.
std::string incremental_difference(const Board& inc) {
    static Board fresh;
    // The copy supplies the squares and state that the rebuild starts from, and keeps the board
    // under test unchanged.
    fresh = inc;
    board_init_list(&fresh);
    const Board& a = inc;
    const Board& b = fresh;
    // The pieces, pawns and list_index arrays are left out here because play can leave men of one
    // kind in another order than a rebuild does. They are checked by content below.
    DIFF_FIELD(material)
    DIFF_FIELD(piece_count)
    DIFF_FIELD(pawn_count)
    DIFF_FIELD(total_count)
    DIFF_FIELD(kind_count)
    DIFF_FIELD(pawn_files)
    DIFF_FIELD(occupied)
    DIFF_FIELD(men)
    DIFF_FIELD(pst_opening)
    DIFF_FIELD(pst_endgame)
    DIFF_FIELD(key)
    DIFF_FIELD(pawn_key)
    DIFF_FIELD(material_key)
    for (int c = 0; c < 2; c++) {
        if (a.pieces[c][0] != b.pieces[c][0]) return "king not first";
        // Each list ends with a zero, so removing a man must clear the slot after the last one.
        if (a.pieces[c][a.piece_count[c]] != 0 || a.pawns[c][a.pawn_count[c]] != 0) return "list end";
        if (sorted_after_king(a.pieces[c], a.piece_count[c]) != sorted_after_king(b.pieces[c], b.piece_count[c]))
            return "pieces";
        std::vector<int> pa(a.pawns[c], a.pawns[c] + a.pawn_count[c]), pb(b.pawns[c], b.pawns[c] + b.pawn_count[c]);
        std::sort(pa.begin(), pa.end());
        std::sort(pb.begin(), pb.end());
        if (pa != pb) return "pawns";
        for (int i = 0; i < a.piece_count[c]; i++) {
            // The index must point back to the man's own slot, as list and index describe the same
            // order from two sides.
            if (a.list_index[a.pieces[c][i]] != i) return "list_index of a piece";
            // Pieces stay in descending code order (promoted pieces after equal codes).
            if (i > 1 && a.squares[a.pieces[c][i]] > a.squares[a.pieces[c][i - 1]]) return "piece order";
        }
        for (int i = 0; i < a.pawn_count[c]; i++)
            if (a.list_index[a.pawns[c][i]] != i) return "list_index of a pawn";
    }
    // The listed men were matched above, so an extra non-negative entry can only belong to a
    // square whose man has left. All 256 entries are scanned, which takes in those off the board.
    int listed = 0;
    for (int sq = 0; sq < 256; sq++) listed += a.list_index[sq] >= 0;
    if (listed != a.total_count) return "stale list_index";
    return "";
}

// Walks the legal tree depth first, testing each move on the way down and again on the way back,
// then a null move at each node. Once failure is set no further moves are tried, so the text
// describes the first fault.
struct Walker {
    uint64_t checked = 0;
    std::string failure;

    void walk(Board* b, int depth) {
        if (!failure.empty()) return;
        MoveList list;
        generate_legal(&list, b);
        Board before;  // one per level: the walk recurses
        for (int i = 0; i < list.count && failure.empty(); i++) {
            Move m = list.moves[i];
            before = *b;
            MoveUndo undo;
            make_move(b, m, &undo);
            std::string d = incremental_difference(*b);
            // make_move stores the key of the position it leaves as the newest history entry.
            if (d.empty() && b->key_history[b->history_count - 1] != before.key) d = "pushed key";
            if (!d.empty()) failure = "after make " + move_text(m) + ": " + d;
            if (depth > 1 && failure.empty()) walk(b, depth - 1);
            // Runs even after a failure, so the callers higher up still get their board back.
            unmake_move(b, m, &undo);
            before.key_history[before.history_count] = before.key;  // the pushed entry stays
            d = first_difference(before, *b);
            if (!d.empty() && failure.empty()) failure = "after unmake " + move_text(m) + ": " + d;
            if (b->key_history[b->history_count] != before.key && failure.empty())
                failure = "pushed entry lost after " + move_text(m);
            checked++;
        }
        CheckInfo info;
        // A null move in check would leave the king to be captured, so it is tried only when there
        // are no checkers.
        if (failure.empty() && board_checkers(b, &info) == 0) {
            before = *b;
            NullUndo nu;
            make_null_move(b, &nu);
            std::string d = incremental_difference(*b);
            // Passing clears the fifty-move counter, the capture square and the en passant square.
            if (b->fifty != 0 || b->capture_square != 0 || b->ep_square != 0) d = "null move fields";
            if (!d.empty()) failure = "after null move: " + d;
            unmake_null_move(b, &nu);
            before.key_history[before.history_count] = before.key;
            d = first_difference(before, *b);
            if (!d.empty() && failure.empty()) failure = "after null unmake: " + d;
        }
    }
};

// A table with distinct, signed values everywhere, so the sums test every square.
struct PatternedPst {
    PieceSquareTable saved;
    PatternedPst() {
        // The table is global, so the old contents are kept and put back by the destructor.
        // Without that, later tests would run with the pattern.
        saved = piece_square_table;
        for (int k = 0; k < 12; k++)
            for (int i = 0; i < 64; i++) {
                // Values run from -100 to 100: index 0 gives -100, index 1 gives -63. As 37 and
                // 201 share no factor, the 64 squares of one kind all differ, and a sum that uses
                // a wrong square shows up.
                int v = (k * 64 + i) * 37 % 201 - 100;
                piece_square_table.value[k][i].opening = int16_t(v);
                // Uses another scale and an offset by kind, so a mix-up of the two sums or of two
                // kinds does not cancel out. At k = 0 and i = 0 it is 300.
                piece_square_table.value[k][i].endgame = int16_t(-3 * v + k);
            }
    }
    ~PatternedPst() { piece_square_table = saved; }
};

TEST(MakeUnmake, PerftTreesStayExact) {
    board_test_tables();
    // Must come before board_at, or the board's sums would be built from the old table and then
    // updated with the new one.
    PatternedPst pst;
    for (const PerftCase& c : perft_cases()) {
        static Board b;
        b = board_at(c.fen);
        // Deep enough to pass through promotions, castling and en passant of each position.
        int depth = 1;
        while (depth < (int)c.counts.size() && c.counts[depth] <= 30000) depth++;
        Walker w;
        w.walk(&b, depth);
        EXPECT_EQ(w.failure, "") << c.fen;
        EXPECT_GT(w.checked, 0u);
    }
}

TEST(MakeUnmake, Chess960TreesStayExact) {
    board_test_tables();
    PatternedPst pst;
    for (const PerftCase& c : perft_cases("chess960.epd")) {
        static Board b;
        // The second argument turns on Chess960 rules, where king and rook may start castling from
        // other files.
        b = board_at(c.fen, true);
        // With counts 20, 400, 8902 and 197281 the loop ends at depth 3, because 197281 is above
        // the limit. The walk then tests 20 + 400 + 8902 = 9322 moves.
        int depth = 1;
        while (depth < (int)c.counts.size() && c.counts[depth] <= 30000) depth++;
        Walker w;
        w.walk(&b, depth);
        EXPECT_EQ(w.failure, "") << c.fen;
        EXPECT_GT(w.checked, 0u);
    }
}

TEST(MakeUnmake, SpecialMovesUpdateTheirFields) {
    board_test_tables();
    PatternedPst pst;
    // Promotion with a queen already on the board: the new queen follows it, before the rooks.
    static Board b;
    b = board_at("r3k3/1P6/8/8/8/8/8/R2QK2R w KQq - 0 1");
    MoveUndo u;
    make_move(&b, move_make(SQ_B7, SQ_B8, MOVE_PROMOTE_QUEEN), &u);
    EXPECT_EQ(b.pieces[WHITE][1], SQ_D1);
    EXPECT_EQ(b.pieces[WHITE][2], SQ_B8);
    EXPECT_EQ(b.squares[b.pieces[WHITE][3]], WHITE_ROOK);
    // A promotion sets the capture square even when nothing was captured.
    EXPECT_EQ(b.capture_square, SQ_B8);
    EXPECT_EQ(b.material[WHITE], 1000 + 1000 + 500 + 500);
    unmake_move(&b, move_make(SQ_B7, SQ_B8, MOVE_PROMOTE_QUEEN), &u);
    EXPECT_EQ(b.squares[SQ_B7], WHITE_PAWN);
    // Taking the promotion back also restores the pawn's place in its list.
    EXPECT_EQ(b.pawns[WHITE][0], SQ_B7);

    // Castling rights: knight move keeps them, a rook capture on h8 and a king move clear them.
    b = board_at("r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1");
    make_move(&b, move_make(SQ_G1, SQ_F3), &u);
    EXPECT_EQ(b.castle_rights, 15);
    unmake_move(&b, move_make(SQ_G1, SQ_F3), &u);
    b = board_at("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    make_move(&b, move_make(SQ_H1, SQ_H8), &u);
    // The rook leaves h1 and captures on h8, so each side loses its kingside right and 2 and 8
    // remain.
    EXPECT_EQ(b.castle_rights, 2 | 8);
    unmake_move(&b, move_make(SQ_H1, SQ_H8), &u);
    make_move(&b, move_make(SQ_E1, SQ_F1), &u);
    // The rook capture was taken back first, so all rights were present again. The king move
    // removes 1 and 2 and leaves Black's 4 and 8.
    EXPECT_EQ(b.castle_rights, 4 | 8);
    EXPECT_EQ(b.fifty, 1);

    // En passant removes the pawn behind the destination.
    b = board_at("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    // Saved before the move, because en passant takes a pawn off the board and both keys have to
    // change.
    uint64_t pawn_key = b.pawn_key, material_key = b.material_key;
    make_move(&b, move_make(SQ_E5, SQ_F6, MOVE_EN_PASSANT), &u);
    EXPECT_EQ(b.squares[SQ_F5], EMPTY);
    EXPECT_EQ(b.pawn_count[BLACK], 7);
    // The captured pawn was Black's only one on the f-file, so the file entry drops to zero.
    EXPECT_EQ(b.pawn_files[BLACK][square_column(SQ_F5)], 0);
    EXPECT_NE(b.pawn_key, pawn_key);
    EXPECT_NE(b.material_key, material_key);
    // The capture square is the destination f6, not f5 where the pawn stood.
    EXPECT_EQ(b.capture_square, SQ_F6);
    EXPECT_EQ(b.fifty, 0);
}

}  // namespace
