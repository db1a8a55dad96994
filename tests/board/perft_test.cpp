// Leaf counts of the legal move tree against the published counts.
#include <gtest/gtest.h>

#include "board_test_util.h"
#include "engine_process.h"

namespace {

void check_suite(uint64_t max_count) {
    auto cases = perft_cases();
    ASSERT_EQ(cases.size(), 24u);
    for (const PerftCase& c : cases) {
        static Board b;
        b = board_at(c.fen);
        for (size_t d = 1; d <= c.counts.size(); d++) {
            if (c.counts[d - 1] > max_count) break;
            EXPECT_EQ(perft_by_making(&b, int(d)), c.counts[d - 1]) << c.fen << " depth " << d;
        }
    }
}

TEST(Perft, SuiteShallow) { check_suite(300000); }

// The counter that perft uses for the last ply must agree with the generator at every node.
struct CountCheck {
    uint64_t nodes = 0;
    std::string path;  // the root's FEN and the moves played to the node
    std::string first_mismatch;
};

void compare_counts(Board* b, int depth, CountCheck* check) {
    MoveList list;
    generate_legal(&list, b);
    check->nodes++;
    const int counted = count_legal_moves(b);
    if (counted != list.count && check->first_mismatch.empty())
        check->first_mismatch =
            check->path + ": counted " + std::to_string(counted) + ", listed " + std::to_string(list.count);
    if (depth == 0) return;
    const size_t length = check->path.size();
    for (int i = 0; i < list.count; i++) {
        char text[8];
        move_format(list.moves[i], text, sizeof text);
        check->path += std::string(" ") + text;
        MoveUndo undo;
        make_move(b, list.moves[i], &undo);
        compare_counts(b, depth - 1, check);
        unmake_move(b, list.moves[i], &undo);
        check->path.resize(length);
    }
}

TEST(Perft, LegalCountAgreesWithTheListAtEveryNode) {
    CountCheck check;
    for (bool chess960 : {false, true}) {
        for (const PerftCase& c : perft_cases(chess960 ? "chess960.epd" : "perft.epd")) {
            static Board b;
            b = board_at(c.fen, chess960);
            check.path = c.fen + " moves";
            // Three plies of the suites' positions: pins, checks, en passant, castling (Fischer
            // Random too), promotions.
            compare_counts(&b, 2, &check);
        }
    }
    EXPECT_GT(check.nodes, 10000u);
    EXPECT_EQ(check.first_mismatch, "");
}

TEST(PerftSlow, SuiteFull) { check_suite(UINT64_MAX); }

TEST(Perft, ToolPrintsCountsAndDivide) {
    RunResult r = run_binary(CORVANE_TOOL, {"perft", "3"}, "");
    ASSERT_EQ(r.status, 0);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), "nodes 8902");

    const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    r = run_binary(CORVANE_TOOL, {"divide", "2", kiwipete}, "");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 49u);  // 48 root moves, then the total
    EXPECT_EQ(r.out.back(), "nodes 2039");
    uint64_t sum = 0;
    bool castles = false;
    for (size_t i = 0; i + 1 < r.out.size(); i++) {
        const std::string& l = r.out[i];
        size_t colon = l.find(": ");
        ASSERT_NE(colon, std::string::npos) << l;
        sum += std::stoull(l.substr(colon + 2));
        castles |= l.substr(0, colon) == "e1g1";
    }
    EXPECT_EQ(sum, 2039u);
    EXPECT_TRUE(castles);

    // The FEN may also come as separate words.
    r = run_binary(CORVANE_TOOL, {"perft", "2", "8/8/8/8/k2Pp2Q/8/8/3K4", "b", "-", "d3", "0", "1"}, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.back(), "nodes 136");
}

}  // namespace
