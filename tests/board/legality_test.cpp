// Generators, legality tests and static exchange.
#include <gtest/gtest.h>

#include <functional>

#include "board_test_util.h"

namespace {

// Visits every position of the legal tree below `b` down to `depth` plies (b included).
void visit_tree(Board* b, int depth, const std::function<void(Board*)>& visit) {
    // Runs before the depth test, so leaves are visited too. The callback gets the live board and
    // must hand it back unchanged, because the moves below are generated from it.
    visit(b);
    if (depth == 0) return;
    MoveList list;
    generate_legal(&list, b);
    for (int i = 0; i < list.count; i++) {
        MoveUndo u;
        make_move(b, list.moves[i], &u);
        visit_tree(b, depth - 1, visit);
        // Needs the same move and undo record as make_move, or the next move of the loop would
        // start from a wrong board.
        unmake_move(b, list.moves[i], &u);
    }
}

// The tree positions of the perft suite, shallow enough to keep the run fast.
void visit_suite(const std::function<void(Board*)>& visit) {
    for (const PerftCase& c : perft_cases()) {
        static Board b;
        b = board_at(c.fen);
        // counts[d - 1] holds the leaves at d plies. With counts 20, 400, 8902 the loop takes 400
        // and stops at 8902, so depth is 1 and 21 positions are visited. The walk ends one ply
        // short of the last count that fits.
        int depth = 0;
        while (depth + 1 < (int)c.counts.size() && c.counts[depth + 1] <= 3000) depth++;
        visit_tree(&b, depth, visit);
    }
}

bool gives_check(Board* b, Move m) {
    MoveUndo u;
    make_move(b, m, &u);
    // After make_move the turn has passed to the opponent, so this looks at the opponent's king,
    // kept at index 0, and asks whether the side that just moved attacks it.
    bool check = square_attacked(b, b->pieces[b->turn][0], b->turn ^ 1);
    unmake_move(b, m, &u);
    return check;
}

bool leaves_king_safe(Board* b, Move m) {
    MoveUndo u;
    make_move(b, m, &u);
    // The test works on the position after the move, so it has to come before unmake_move.
    bool safe = !mover_left_king_attacked(*b);
    unmake_move(b, m, &u);
    return safe;
}

TEST(Generation, SlicesPartitionTheMoveList) {
    int positions = 0;
    visit_suite([&](Board* b) {
        MoveList all, parts;
        generate_moves(&all, b);
        // The partial generators append to the list, so the count must start at zero.
        // generate_moves sets its own.
        parts.count = 0;
        generate_captures(&parts, b);
        generate_quiet(&parts, b);
        if (b->ep_square) generate_en_passant(&parts, b, b->ep_square);
        generate_castling(&parts, b);
        // A failed ASSERT leaves only this callback; the walk goes on to the next position.
        ASSERT_EQ(parts.count, all.count);
        // Sets hide duplicates, so the counts are compared as well.
        ASSERT_EQ(move_set(parts), move_set(all));
        ASSERT_EQ((int)move_set(all).size(), all.count);  // no move twice
        MoveList regular;
        regular.count = 0;
        generate_regular(&regular, b);
        // The regular moves come first in the full list and in the same order, so a prefix
        // comparison is enough.
        for (int i = 0; i < regular.count; i++) ASSERT_EQ(regular.moves[i], all.moves[i]);
        positions++;
    });
    // Guards against a suite that loads nothing, where the checks above would pass without
    // running.
    EXPECT_GT(positions, 1000);
}

TEST(Generation, ListBoundIsNeverPassed) {
    // Appending to a nearly full list keeps the moves that fit and drops the rest.
    Board start = board_at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    static MoveList list;
    for (int i = 0; i < MAX_MOVES; i++) list.values[i] = 12345;
    // Leaves room for five of the twenty opening moves: four knight moves and then a2a3, which is
    // why the last slot holds a2a3.
    list.count = MAX_MOVES - 5;
    generate_regular(&list, &start);
    EXPECT_EQ(list.count, MAX_MOVES);
    EXPECT_EQ(move_text(list.moves[MAX_MOVES - 1]), "a2a3");  // the fifth move
    // Generating moves must not touch the values, so an append that ran over into them would show
    // here.
    for (int i = 0; i < MAX_MOVES; i++) ASSERT_EQ(list.values[i], 12345);
}

TEST(Generation, OrderOfQuietMovesAndPromotions) {
    Board start = board_at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    MoveList list;
    generate_moves(&list, &start);
    std::string text;
    for (int i = 0; i < list.count; i++) text += move_text(list.moves[i]) + " ";
    // Piece moves come before pawn moves, pawns run from the a-file to the h-file, and each single
    // step precedes the double step. A change of order breaks this test even if the set of moves
    // stays the same.
    EXPECT_EQ(text,
              "b1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 "
              "g2g3 g2g4 h2h3 h2h4 ");

    Board promo = board_at("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    list.count = 0;
    // Promotions by a plain push count as captures here, so b7b8 is listed along with b7a8. The
    // piece order is queen, knight, rook, bishop.
    generate_captures(&list, &promo);
    text.clear();
    for (int i = 0; i < list.count; i++) text += move_text(list.moves[i]) + " ";
    EXPECT_EQ(text, "b7a8q b7a8n b7a8r b7a8b b7b8q b7b8n b7b8r b7b8b ");

    // The rook on f8 attacks f1, which the king would cross on its way to g1, so only the
    // queenside move is generated.
    Board castle = board_at("1k3r2/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    list.count = 0;
    generate_castling(&list, &castle);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(move_text(list.moves[0]), "e1c1");
    EXPECT_EQ(move_kind(list.moves[0]), MOVE_CASTLE);

    Board ep = board_at("rnbqkbnr/ppp1p1pp/8/3pPpP1/8/8/PPPP1P1P/RNBQKBNR w KQkq f6 0 3");
    list.count = 0;
    generate_en_passant(&list, &ep, ep.ep_square);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.moves[0], move_make(SQ_G5, SQ_F6, MOVE_EN_PASSANT));
    EXPECT_EQ(list.moves[1], move_make(SQ_E5, SQ_F6, MOVE_EN_PASSANT));
}

TEST(Generation, EvasionsAreTheLegalAnswers) {
    int checks = 0, doubles = 0;
    visit_suite([&](Board* b) {
        CheckInfo info;
        // Evasions are defined only for a side in check, so other positions are skipped.
        if (!board_checkers(b, &info)) return;
        checks++;
        MoveList all, legal, pseudo, first;
        generate_moves(&all, b);
        std::set<int> expected;
        // Castling out of check is illegal, whatever the king's destination.
        for (int i = 0; i < all.count; i++)
            if (move_kind(all.moves[i]) != MOVE_CASTLE && leaves_king_safe(b, all.moves[i]))
                expected.insert(all.moves[i]);
        // The first flag asks for legal moves only, the second for stopping at the first one
        // found. The calls below cover pseudo-legal lists and the quick search for a single
        // answer.
        generate_evasions(&legal, b, &info, true, false);
        ASSERT_EQ(move_set(legal), expected);
        ASSERT_EQ(legal.count, (int)expected.size());
        generate_evasions(&pseudo, b, &info, false, false);
        std::set<int> all_set = move_set(all), pseudo_set = move_set(pseudo);
        // The pseudo-legal list may hold illegal moves, but each must come from the full
        // generator, and no legal answer may be missing.
        for (int m : pseudo_set) ASSERT_TRUE(all_set.count(m)) << move_text(Move(m));
        ASSERT_EQ(pseudo.count, (int)pseudo_set.size());
        for (int m : expected) ASSERT_TRUE(pseudo_set.count(m)) << move_text(Move(m));
        ASSERT_EQ(generate_evasions(&first, b, &info, true, true), expected.empty() ? 0 : 1);
        ASSERT_EQ(board_is_mated(b), expected.empty());
        if (info.count == 2) {
            doubles++;
            // One move cannot capture or block two checkers at once, so in double check only king
            // moves are offered.
            for (int m : pseudo_set) ASSERT_EQ(move_from_square(Move(m)), b->pieces[b->turn][0]);
        }
    });
    EXPECT_GT(checks, 50);
    EXPECT_GT(doubles, 0);

    // Moving straight away from a sliding checker is never offered.
    Board rook = board_at("4r2k/8/8/8/4K3/8/8/8 w - - 0 1");
    CheckInfo info;
    board_checkers(&rook, &info);
    MoveList list;
    generate_evasions(&list, &rook, &info, false, false);
    std::set<int> s = move_set(list);
    // While the king stands on e4 it shields e3 from the rook, so an attack test on the current
    // board would miss it. The step stored with the checker rules the square out even with
    // legality tests off.
    EXPECT_FALSE(s.count(move_make(SQ_E4, SQ_E3)));
    EXPECT_TRUE(s.count(move_make(SQ_E4, SQ_D4)));
    EXPECT_TRUE(s.count(move_make(SQ_E4, SQ_F4)));

    // En passant that would expose the king along the captured pawn's diagonal.
    Board ep = board_at("8/8/1b6/2pP4/3K4/8/8/7k w - c6 0 1");
    // The c5 pawn gives check, and capturing it en passant removes the checker. It also opens
    // b6-c5-d4 for the bishop, so the capture is still illegal.
    board_checkers(&ep, &info);
    generate_evasions(&list, &ep, &info, true, false);
    EXPECT_FALSE(move_set(list).count(move_make(SQ_D5, SQ_C6, MOVE_EN_PASSANT)));
}

TEST(Generation, QuietChecksAreTheQuietMovesThatCheck) {
    int with_checks = 0;
    visit_suite([&](Board* b) {
        CheckInfo info;
        if (board_checkers(b, &info)) return;
        MoveList quiet, checks;
        // Both generators append, so both counts are cleared first.
        quiet.count = checks.count = 0;
        generate_quiet(&quiet, b);
        // A king stepping next to the other king "checks" only in an illegal way.
        int enemy_king = b->pieces[b->turn ^ 1][0];
        std::set<int> expected;
        for (int i = 0; i < quiet.count; i++) {
            Move m = quiet.moves[i];
            bool king_next_to_king = move_from_square(m) == b->pieces[b->turn][0] &&
                                     king_distance[move_to_square(m) - enemy_king + DELTA_BIAS] == 1;
            if (!king_next_to_king && gives_check(b, m)) expected.insert(m);
        }
        generate_quiet_checks(&checks, b);
        ASSERT_EQ(move_set(checks), expected);
        // A move can check directly and by discovery at once. Comparing counts shows that it is
        // listed only once.
        ASSERT_EQ(checks.count, (int)expected.size());
        with_checks += !expected.empty();
    });
    EXPECT_GT(with_checks, 100);

    // generate_checks adds the castling moves that check, through add_if_check.
    static Board b;
    // Castling puts the rook on f1, on the open file of the king on f8. With the king on g8
    // further down, the same move gives no check.
    b = board_at("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
    Board before = b;
    MoveList list;
    generate_checks(&list, &b);
    EXPECT_TRUE(move_set(list).count(move_make(SQ_E1, SQ_G1, MOVE_CASTLE)));
    EXPECT_TRUE(move_set(list).count(move_make(SQ_H1, SQ_H8)));
    // The board must come back with the same key after the search for checks.
    EXPECT_EQ(b.key, before.key);
    b = board_at("6k1/8/8/8/8/8/8/4K2R w K - 0 1");
    generate_checks(&list, &b);
    EXPECT_FALSE(move_set(list).count(move_make(SQ_E1, SQ_G1, MOVE_CASTLE)));
}

TEST(Legality, PseudoLegalTestAgreesWithTheGenerator) {
    int positions = 0;
    auto check = [&](Board* b) {
        MoveList list;
        generate_moves(&list, b);
        std::set<int> generated = move_set(list);
        for (int code = 0; code < 65536; code++) {
            // The 0x3000 bits select the promotion piece, so they are tried only with the
            // promotion kind. That leaves 3 * 4096 + 4 * 4096 = 28672 codes for each position.
            if ((code & 0x3000) && move_kind(Move(code)) != MOVE_PROMOTION) continue;
            ASSERT_EQ(move_is_pseudo_legal(b, Move(code)), generated.count(code) == 1) << move_text(Move(code));
        }
        positions++;
    };
    for (const PerftCase& c : perft_cases()) {
        static Board b;
        b = board_at(c.fen);
        check(&b);
    }
    static Board b;
    b = board_at("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    visit_tree(&b, 1, check);
    // The 24 suite positions plus the root below and its 48 successors make 73.
    EXPECT_GT(positions, 60);
    // Codes that only differ by stray promotion bits are never pseudo-legal.
    Board start = board_at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_TRUE(move_is_pseudo_legal(&start, move_make(SQ_E2, SQ_E4)));
    EXPECT_FALSE(move_is_pseudo_legal(&start, Move(move_make(SQ_E2, SQ_E4) | 0x3000)));
    EXPECT_FALSE(move_is_pseudo_legal(&start, MOVE_NULL));
}

TEST(Legality, LegalListAndMate) {
    // The king has no move but is not in check, so an empty legal list alone must not count as
    // mate.
    Board stalemate = board_at("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    MoveList list;
    generate_legal(&list, &stalemate);
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(board_is_mated(&stalemate));
    Board mate = board_at("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_TRUE(board_is_mated(&mate));
    // The queen covers g7 along the diagonal and the white king covers h7, which leaves only g8.
    Board check = board_at("7k/8/6K1/8/8/8/8/Q7 b - - 0 1");
    EXPECT_FALSE(board_is_mated(&check));
    generate_legal(&list, &check);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(move_text(list.moves[0]), "h8g8");
}

TEST(Exchange, ValuesOfCaptureSequences) {
    struct Case {
        const char* fen;
        const char* move;
        int value;
    };
    // Values are from the mover's side, with pawn 100, knight and bishop 325, rook 500, queen 1000
    // and king 10000. Queen takes guarded pawn is 100 - 1000 = -900. In the x-ray case rook takes
    // rook, bishop retakes and the second rook takes the bishop: 500 - 500 + 325 = 325. The
    // capturing promotion is 500 + 1000 - 100 = 1400.
    const Case cases[] = {
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},           // undefended knight
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -900},         // queen takes a defended pawn
        {"4k3/8/8/4r3/8/2b5/4R3/4R1K1 w - - 0 1", "e2e5", 325},       // x-ray rook behind the mover
        {"4k3/8/8/8/1p6/8/8/1N2K3 w - - 0 1", "b1c3", -325},          // onto a square a pawn guards
        {"4k3/8/8/8/8/2p5/3p4/4K3 w - - 0 1", "e1d2", 100 - 10000},   // king takes a defended man
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},           // en passant, no defender
        {"4k3/8/8/3pP3/8/8/3r4/4K3 w - d6 0 1", "e5d6", 0},           // rook recaptures through d5
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", 1400},          // capture with promotion
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 100},           // even pawn trade
        {"4k3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},        // R+R against R: pawn won
        {"3rk3/3r4/8/3p4/8/8/3R4/4K3 w - - 0 1", "d2d5", -400},       // outnumbered
        {"4k3/8/8/3p4/8/8/8/3RK2r w - - 0 1", "d1d5", 100},           // undefended pawn
    };
    for (const Case& c : cases) {
        Board b = board_at(c.fen);
        Move m = move_parse(&b, c.move);
        // Catches a mistyped row before its value is compared. Only pseudo-legality is asked for,
        // since e1d2 puts the king where the c3 pawn can take it.
        ASSERT_TRUE(move_is_pseudo_legal(&b, m)) << c.fen;
        EXPECT_EQ(static_exchange(&b, m), c.value) << c.fen << " " << c.move;
    }
}

}  // namespace
