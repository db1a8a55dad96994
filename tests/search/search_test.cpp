// Full-width and quiescence search on small positions: mates, draws and shortcuts.
#include <gtest/gtest.h>

#include <cstring>

#include "eval/eval.h"
#include "search_test_util.h"

namespace {

struct SearchFixture : ::testing::Test {
    void SetUp() override { search_test_setup(); }
    void TearDown() override {
        option_set("Contempt Factor", "0");
        search_settings_read();
    }
};

// The search runs on its worker's board: the position goes in, and comes back out as the
// search left it.
int node_on(Board* board, int alpha, int beta, int depth, int ply, Move* pv, int node_type) {
    search_main.board = *board;
    int v = search_node(&search_main, alpha, beta, depth, ply, pv, node_type);
    *board = search_main.board;
    return v;
}

int quiesce_on(Board* board, int alpha, int beta, int depth, int ply, Move* pv) {
    search_main.board = *board;
    int v = search_quiesce(&search_main, alpha, beta, depth, ply, pv);
    *board = search_main.board;
    return v;
}

void play(Board* board, const char* text) {
    MoveUndo undo;
    make_move(board, move_of(board, text), &undo);
}

}  // namespace

TEST_F(SearchFixture, FindsMateInTwoAndItsLine) {
    struct Case {
        const char* fen;
        const char* first;
    } cases[] = {
        {"k7/8/2K5/8/8/8/8/1R6 w - - 0 1", "c6c7"},
        {"5k2/8/5K2/8/8/8/8/4R3 w - - 0 1", "f6g6"},
    };
    for (const Case& c : cases) {
        search_test_setup();
        auto b = board_of(c.fen);
        Move pv[MAX_PLY];
        int score = node_on(b.get(), -MATE_VALUE, MATE_VALUE, 4, 0, pv, NODE_PV);
        EXPECT_EQ(score, MATE_VALUE - 3) << c.fen;
        EXPECT_EQ(move_text(pv[0]), c.first) << c.fen;
        int length = 0;
        while (pv[length]) length++;
        EXPECT_EQ(length, 3) << c.fen;
    }
}

TEST_F(SearchFixture, MateInOneAtDeeperPlyScoresByDistance) {
    auto b = board_of("6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1");
    Move pv[MAX_PLY];
    EXPECT_EQ(node_on(b.get(), -MATE_VALUE, MATE_VALUE, 2, 6, pv, NODE_PV), MATE_VALUE - 7);
    EXPECT_EQ(move_text(pv[0]), "a1a8");
    // The losing side sees it from its own point of view.
    auto m = board_of("R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(node_on(m.get(), -MATE_VALUE, MATE_VALUE, 3, 7, pv, NODE_PV), 7 - MATE_VALUE);
}

TEST_F(SearchFixture, DrawsScoreTheContemptForTheSideToMove) {
    option_set("Contempt Factor", "25");
    search_settings_read();
    Move pv[MAX_PLY];

    // Stalemate.
    auto stale = board_of("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(node_on(stale.get(), -MATE_VALUE, MATE_VALUE, 3, 1, pv, NODE_PV), 25);

    // One repetition of a position is enough.
    auto rep = board_of("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    for (const char* m : {"g1f3", "e8d8", "f3g1", "d8e8"}) play(rep.get(), m);
    int64_t before = search_main.nodes;
    EXPECT_EQ(node_on(rep.get(), -MATE_VALUE, MATE_VALUE, 5, 1, pv, NODE_PV), 25);
    EXPECT_EQ(search_main.nodes, before + 1);
    EXPECT_EQ(quiesce_on(rep.get(), -MATE_VALUE, MATE_VALUE, 0, 1, pv), 25);

    // Fifty-move rule, in check or not; but a checkmate on the hundredth ply stays a mate.
    auto fifty = board_of("4k3/8/8/8/8/8/4r3/4K3 w - - 100 80");
    EXPECT_EQ(node_on(fifty.get(), -MATE_VALUE, MATE_VALUE, 3, 1, pv, NODE_PV), 25);
    EXPECT_EQ(quiesce_on(fifty.get(), -MATE_VALUE, MATE_VALUE, 0, 1, pv), 25);
    auto mated = board_of("R5k1/5ppp/8/8/8/8/8/4K3 b - - 100 80");
    EXPECT_EQ(node_on(mated.get(), -MATE_VALUE, MATE_VALUE, 3, 2, pv, NODE_PV), 2 - MATE_VALUE);
}

TEST_F(SearchFixture, QuiescenceMateStalemateShortcutAndStandPat) {
    Move pv[MAX_PLY];
    // In check without an evasion at ply 7.
    auto mated = board_of("R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(quiesce_on(mated.get(), -MATE_VALUE, MATE_VALUE, 0, 7, pv), -29993);

    option_set("Contempt Factor", "-40");
    search_settings_read();
    // A bare king in the corner without a move: drawn at once.
    auto corner = board_of("7k/8/6QK/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(quiesce_on(corner.get(), -MATE_VALUE, MATE_VALUE, 0, 3, pv), -40);
    // The same king on g8 is not caught by the shortcut and gets the stand pat.
    auto edge = board_of("6k1/8/5QK1/8/8/8/8/8 b - - 0 1");
    ASSERT_TRUE(board_is_mated(edge.get()) == false);
    int stand = evaluate(&eval_caches, edge.get(), -MATE_VALUE, true, false);
    EXPECT_EQ(quiesce_on(edge.get(), -MATE_VALUE, MATE_VALUE, 0, 3, pv), stand);
    EXPECT_NE(stand, -40);
}

TEST_F(SearchFixture, QuiescenceWinsMaterialAndStopsAtStandPat) {
    Move pv[MAX_PLY];
    // White wins the undefended queen; the defended pawn is not taken.
    auto b = board_of("4k3/8/8/2q1p3/3p4/Q7/8/3RK3 w - - 0 1");
    int stand = evaluate(&eval_caches, b.get(), -MATE_VALUE, true, false);
    int v = quiesce_on(b.get(), -MATE_VALUE, MATE_VALUE, 0, 1, pv);
    EXPECT_GT(v, stand + 500);
    EXPECT_EQ(move_text(pv[0]), "a3c5");
    // Stand pat above beta returns it without searching a move.
    int64_t before = search_main.nodes;
    EXPECT_EQ(quiesce_on(b.get(), stand - 10, stand - 9, 0, 1, pv), stand);
    EXPECT_EQ(search_main.nodes, before + 1);
}

// Searches of ordinary positions leave the board as it was and return a line of legal moves.
TEST_F(SearchFixture, PrincipalVariationIsPlayableAndBoardRestored) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        search_test_setup();
        auto b = board_of(fen);
        Board before = *b;
        Move pv[MAX_PLY];
        int score = node_on(b.get(), -MATE_VALUE, MATE_VALUE, 5, 0, pv, NODE_PV);
        EXPECT_GT(score, -MATE_VALUE) << fen;
        EXPECT_LT(score, MATE_VALUE) << fen;
        EXPECT_EQ(memcmp(b->squares, before.squares, sizeof before.squares), 0) << fen;
        EXPECT_EQ(b->key, before.key) << fen;
        EXPECT_EQ(b->history_count, before.history_count) << fen;
        ASSERT_NE(pv[0], 0) << fen;
        Board replay = before;
        for (int i = 0; pv[i]; i++) {
            MoveList legal;
            generate_legal(&legal, &replay);
            bool found = false;
            for (int j = 0; j < legal.count; j++) found |= legal.moves[j] == pv[i];
            ASSERT_TRUE(found) << fen << " move " << i << " " << move_text(pv[i]);
            MoveUndo undo;
            make_move(&replay, pv[i], &undo);
        }
    }
}

// Table bounds end only nodes off the principal variation; mate bounds hold at any depth.
TEST_F(SearchFixture, TableCutsOnlyOffThePrincipalVariation) {
    auto b = board_of("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4");
    Move pv[MAX_PLY];
    Move quiet = move_of(b.get(), "a2a3");
    tt_store(b.get(), quiet, 20, 123, 123);  // a made-up exact score
    EXPECT_EQ(node_on(b.get(), -500, 500, 3, 1, pv, NODE_CUT), 123);
    EXPECT_EQ(node_on(b.get(), -500, 500, 3, 1, pv, NODE_ALL), 123);
    // The PV node ignores the bounds, searches and finds the mate.
    int64_t before = search_main.nodes;
    EXPECT_EQ(node_on(b.get(), -MATE_VALUE, MATE_VALUE, 3, 1, pv, NODE_PV), MATE_VALUE - 2);
    EXPECT_GT(search_main.nodes, before + 1);
    EXPECT_EQ(move_text(pv[0]), "h5f7");

    // A stored mate lower bound of depth 1 ends a deeper node.
    tt_clear();
    tt_store(b.get(), 0, 1, score_to_tt(MATE_VALUE - 9, 4), MATE_VALUE);
    EXPECT_EQ(node_on(b.get(), 100, 101, 9, 4, pv, NODE_CUT), MATE_VALUE - 9);
}

// Two workers in one thread: each search depends only on its own worker record and the
// table, so a search between them (with the table emptied) changes neither the score, the
// line nor the node count of the other's.
TEST_F(SearchFixture, WorkersKeepTheirOwnState) {
    auto fresh_worker = [] {
        auto w = std::make_unique<SearchWorker>();
        ordering_tables_reset(&w->ordering);
        w->extension_ply_limit = 10 * 6;
        w->poll_countdown = 1 << 30;  // never polls: the poll would read the test's input
        return w;
    };
    const char* first = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const char* second = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
    auto search = [](SearchWorker* w, const char* fen, Move* pv) {
        tt_clear();
        w->board = *board_of(fen);
        return search_node(w, -MATE_VALUE, MATE_VALUE, 6, 0, pv, NODE_PV);
    };
    Move alone_pv[MAX_PLY], pv[MAX_PLY], other_pv[MAX_PLY];
    auto alone = fresh_worker();
    const int alone_score = search(alone.get(), first, alone_pv);

    auto a = fresh_worker();
    auto b = fresh_worker();
    search(b.get(), second, other_pv);  // fills b's killers, history and ply stack
    const int score = search(a.get(), first, pv);
    EXPECT_EQ(score, alone_score);
    EXPECT_EQ(a->nodes, alone->nodes);
    EXPECT_EQ(move_text(pv[0]), move_text(alone_pv[0]));
    EXPECT_GT(b->nodes, 0);  // b did search in between
}
