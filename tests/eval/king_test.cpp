// King safety: shelter and storm, castling alternatives, the king-zone attack.
#include <gtest/gtest.h>

#include <random>

#include "eval/terms_setup.h"

namespace {

struct PenaltyCase {
    const char* what;
    const char* fen;
    int colour;
    int penalty;
};

TEST(EvalKingSafety, ShelterAndStorm) {
    const PenaltyCase cases[] = {
        // Full shelter f2 g2 h2: S = 0 counts as 11.
        {"full shelter", "6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, -11},
        {"g-pawn gone", "6k1/8/8/8/8/8/5P1P/6K1 w - - 0 1", WHITE, -72},
        // Enemy pawns on their fourth, fifth and sixth ranks: 10, 30 and 60.
        {"storm pawn on f5", "6k1/8/8/5p2/8/8/5PPP/6K1 w - - 0 1", WHITE, -21},
        {"storm pawn on g4", "6k1/8/8/8/6p1/8/5PPP/6K1 w - - 0 1", WHITE, -41},
        {"storm pawn on h3, h-pawn gone", "6k1/8/8/8/8/7p/5PP1/6K1 w - - 0 1", WHITE, -96},
        // Pawns behind the king give no shelter.
        {"king in front of its pawns", "6k1/8/8/8/8/6K1/5PPP/8 w - - 0 1", WHITE, -144},
        // The a-file king has no file to its left.
        {"corner king", "6k1/8/8/8/8/8/PP6/K7 w - - 0 1", WHITE, -11},
        // King e1 (T = 108) may still castle short into T = 11: (108 + 11) / 2.
        {"short castling available", "4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1", WHITE, -59},
        {"no castling rights", "4k3/8/8/8/8/8/5PPP/4K2R w - - 0 1", WHITE, -108},
        // Black king e8 (T = 144) may castle long behind a7 b7 c7: (144 + 11) / 2.
        {"black long castling available", "r3k3/ppp5/8/8/8/8/8/4K3 b q - 0 1", BLACK, -77},
    };
    for (const auto& c : cases) {
        auto b = fen_board(c.fen);
        EXPECT_EQ(king_shelter_penalty(b.get(), c.colour), c.penalty) << c.what;
    }
}

TEST(EvalKingSafety, ShelterAndStormWeights) {
    auto b = fen_board("6k1/8/8/8/6p1/8/5PPP/6K1 w - - 0 1");
    {
        WeightOverride w(pawn_shelter_weight, 128);
        EXPECT_EQ(king_shelter_penalty(b.get(), WHITE), -20);  // 41 * 128 / 256
    }
    {
        WeightOverride w(pawn_storm_weight, 0);
        EXPECT_EQ(king_shelter_penalty(b.get(), WHITE), -11);
    }
}

TEST(EvalKingSafety, AttackUnitsAndScale) {
    const PenaltyCase cases[] = {
        // Queen h4 (reaches h2) and knight e3 (reaches f1): units 5, scale 128.
        {"queen and knight", "6k1/8/8/8/7q/4n3/5PPP/6K1 w - - 0 1", WHITE, -50},
        {"a lone queen is no attack", "6k1/8/8/8/7q/8/5PPP/6K1 w - - 0 1", WHITE, 0},
        // Rook a2 along the second rank to f2 (occupied target is fine): units 7, scale 192.
        {"queen, knight and rook", "6k1/8/8/8/7q/4n3/r4PPP/6K1 w - - 0 1", WHITE, -105},
        {"rook's path blocked", "6k1/8/8/8/7q/4n3/r1P2PPP/6K1 w - - 0 1", WHITE, -50},
    };
    for (const auto& c : cases) {
        auto b = fen_board(c.fen);
        EXPECT_EQ(king_attack_penalty(b.get(), c.colour), c.penalty) << c.what;
    }
}

TEST(EvalKingSafety, OnlyExposedKingsPay) {
    const struct {
        const char* what;
        const char* fen;
        int opening;
    } cases[] = {
        // White: shelter -72 and attack -50; black's king faces no queen.
        {"white king exposed", "6k1/8/8/8/7q/4n3/5P1P/6K1 w - - 0 1", -122},
        {"the same with colours exchanged", "6k1/5p1p/4N3/7Q/8/8/8/6K1 b - - 0 1", 122},
        {"queen without another piece", "6k1/8/8/8/7q/8/5P1P/6K1 w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        auto b = fen_board(c.fen);
        MaterialFacts m;
        material_compute(b.get(), &m);
        int opening = 0;
        eval_king_safety(b.get(), &m, &opening);
        EXPECT_EQ(opening, c.opening) << c.what;
    }
}

// Positions of random games from a few starts with castling rights and exposed kings.
template <class Check>
void for_random_positions(unsigned seed, Check check) {
    const char* const starts[] = {
        "r3k2r/ppp2ppp/2n5/3pp3/3PP3/2N5/PPP2PPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "4k3/5ppp/8/6p1/8/8/5PPP/4K2R b K - 0 1",
        "r1bq1rk1/pp3ppp/2n1p3/3pP3/3P2Q1/2PB1N2/P4PPP/R3K2R w KQ - 0 1",
    };
    std::mt19937 random(seed);
    for (const char* fen : starts) {
        auto b = fen_board(fen);
        for (int ply = 0; ply < 80; ply++) {
            check(b.get(), fen, ply);
            if (::testing::Test::HasFatalFailure()) return;
            MoveList list;
            generate_legal(&list, b.get());
            if (list.count == 0) break;
            MoveUndo undo;
            make_move(b.get(), list.moves[random() % list.count], &undo);
        }
    }
}

// The shelter kept in the pawn entry must be what a fresh computation gives, whatever
// the king or its castling rights did since it was kept, and after a weight change.
// Random games walk the kings and the rights over the same pawns.
void expect_kept_shelter_fresh(unsigned seed) {
    for_random_positions(seed, [seed](const Board* b, const char* fen, int ply) {
        for (int c = 0; c < 2; c++)
            ASSERT_EQ(king_shelter_penalty_cached(b, c, pawn_entry(&eval_caches, b)), king_shelter_penalty(b, c))
                << fen << " seed " << seed << " ply " << ply << " colour " << c;
    });
}

TEST(EvalKingSafety, KeptShelterMatchesAFreshOne) {
    eval_test_init();
    eval_cache_clear();
    for (unsigned seed = 1; seed <= 4; seed++) expect_kept_shelter_fresh(seed);
    // The same games again over the entries they filled, with other weights.
    WeightOverride shelter(pawn_shelter_weight, 190);
    WeightOverride storm(pawn_storm_weight, 17);
    for (unsigned seed = 1; seed <= 4; seed++) expect_kept_shelter_fresh(seed);
}

// The attack counted in the pass over the pieces equals the separate scan of the
// attackers, for exposed kings, and is 0 for the others.
TEST(EvalKingSafety, AttackCountedWithThePiecesMatchesTheScan) {
    eval_test_init();
    int attacked = 0;
    for (unsigned seed = 1; seed <= 4; seed++)
        for_random_positions(seed, [&](const Board* b, const char* fen, int ply) {
            MaterialFacts m;
            PawnFacts p;
            material_compute(b, &m);
            pawn_compute(b, &p);
            int opening = 0, endgame = 0;
            int attack[2] = {1, 1};
            eval_pieces(b, &m, &p, &opening, &endgame, attack);
            for (int c = 0; c < 2; c++) {
                const int expected = (m.side_flags[c] & SIDE_KING_EXPOSED) ? king_attack_penalty(b, c) : 0;
                ASSERT_EQ(attack[c], expected) << fen << " seed " << seed << " ply " << ply << " colour " << c;
                if (expected != 0) attacked++;
            }
        });
    EXPECT_GT(attacked, 20);  // the games do reach attacked kings
}

}  // namespace
