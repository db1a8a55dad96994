// Shared set-up for the tests of the evaluation terms: boards read from FEN with
// the start-up tables and default weights in place, and scoped weight changes.
#pragma once
#include <memory>

#include "eval_test_util.h"

inline std::unique_ptr<Board> fen_board(const char* fen) {
    eval_test_init();
    return board_of(fen);
}

// Sets a weight for one scope and puts the old value back.
struct WeightOverride {
    int& weight;
    int saved;
    WeightOverride(int& w, int value) : weight(w), saved(w) { w = value; }
    ~WeightOverride() { weight = saved; }
};
