// Passed pawns: the opening bonus by rank and the endgame value with the safe
// advance, the kings' distances, the square rule and the escort rule.
#include <gtest/gtest.h>

#include "eval/terms_setup.h"

namespace {

void passers_of(const char* fen, int* opening, int* endgame) {
    auto b = fen_board(fen);
    PawnFacts p;
    pawn_compute(b.get(), &p);
    *opening = *endgame = 0;
    eval_passers(b.get(), &p, opening, endgame);
}

TEST(EvalPassers, ContributionsByPosition) {
    const TermCase cases[] = {
        // e7 with a safe push, own king 1 and enemy king 3 from e8: v = 235.
        {"seventh rank, safe push", "1k6/3KP3/8/8/8/8/8/n7 w - - 0 1", 70, 255},
        {"the same for black", "N7/8/8/8/8/8/3kp3/1K6 b - - 0 1", -70, -255},
        // e6 with a knight on e7: base 120, v = 150.
        {"square ahead occupied", "7k/4n3/4P3/8/8/8/8/K7 w - - 0 1", 46, 110},
        // The front pawn of a doubled pair is the one scored (e5: v = 215).
        {"doubled passer", "n6k/8/8/4P3/8/4P3/8/K7 w - - 0 1", 28, 85},
        // Against a bare king: b5 runs home unless the king is inside its square.
        {"outside the square", "8/8/8/1P6/8/8/8/K6k w - - 0 1", 28, 325},
        {"inside the square", "8/8/3k4/1P6/8/8/8/K7 w - - 0 1", 28, 79},
        {"square edge, attacker to move", "8/8/8/1P6/5k2/8/8/K7 w - - 0 1", 28, 313},
        {"square edge, defender to move", "8/8/8/1P6/5k2/8/8/K7 b - - 0 1", 28, 91},
        // Escorted by its own king on c8 even though the defender guards b8.
        {"escorted home", "k1K5/1P6/8/8/8/8/8/8 b - - 0 1", 70, 955},
        // Without the escort the push to b8 loses the pawn: base 120.
        {"push into the king", "k7/1P6/8/8/8/8/8/7K b - - 0 1", 70, 125},
        // A king in front of a rook pawn does not escort it; on the g-file it does.
        {"rook pawn with its king in front", "7K/5k1P/8/8/8/8/8/8 w - - 0 1", 70, 180},
        {"knight pawn with its king in front", "6K1/4k1P1/8/8/8/8/8/8 w - - 0 1", 70, 980},
    };
    expect_terms(cases, passers_of);
}

TEST(EvalPassers, ScaledByPassedPawnWeight) {
    WeightOverride w(passed_pawn_weight, 128);
    int op, eg;
    passers_of("1k6/3KP3/8/8/8/8/8/n7 w - - 0 1", &op, &eg);
    EXPECT_EQ(op, 35);
    EXPECT_EQ(eg, 127);
}

}  // namespace
