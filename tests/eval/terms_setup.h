// Shared set-up for the tests of the evaluation terms: boards read from FEN with
// the start-up tables and default weights in place, and scoped weight changes.
#pragma once
#include <cstddef>
#include <memory>

#include <gtest/gtest.h>

#include "eval_test_util.h"

inline std::unique_ptr<Board> fen_board(const char* fen) {
    eval_test_init();
    return board_of(fen);
}

// Sets a weight for one scope and puts the old value back; the evaluation's cache of
// positional terms is emptied both times, as the weight readers do.
struct WeightOverride {
    int& weight;
    int saved;
    WeightOverride(int& w, int value) : weight(w), saved(w) {
        w = value;
        eval_cache_clear();
    }
    ~WeightOverride() {
        weight = saved;
        eval_cache_clear();
    }
};

// One term's expected opening and endgame contributions in a position.
struct TermCase {
    const char* what;
    const char* fen;
    int opening;
    int endgame;
};

// Checks each case against term_of(fen, &opening, &endgame).
template <std::size_t N>
void expect_terms(const TermCase (&cases)[N], void (*term_of)(const char*, int*, int*)) {
    for (const TermCase& c : cases) {
        int op, eg;
        term_of(c.fen, &op, &eg);
        EXPECT_EQ(op, c.opening) << c.what;
        EXPECT_EQ(eg, c.endgame) << c.what;
    }
}
