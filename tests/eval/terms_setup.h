// Shared set-up for the tests of the evaluation terms: the fixed tables, the option
// defaults and the weights they give, and boards read from FEN.
#pragma once
#include <memory>

#include "board/board.h"
#include "eval/eval.h"
#include "shell/shell.h"

inline void terms_setup() {
    static const bool done = [] {
        option_defaults();
        board_tables_init();
        piece_tables_init();
        pawn_masks_init();
        piece_value_init();
        distance_table_init();
        attack_tables_init();
        castle_masks_init();
        castle_keys_init();
        pawn_params_read();
        material_params_read();
        eval_weights_read();
        return true;
    }();
    (void)done;
}

inline std::unique_ptr<Board> fen_board(const char* fen) {
    terms_setup();
    auto board = std::make_unique<Board>();
    board_from_fen(board.get(), fen);
    return board;
}

// Sets a weight for one scope and puts the old value back.
struct WeightOverride {
    int& weight;
    int saved;
    WeightOverride(int& w, int value) : weight(w), saved(w) { w = value; }
    ~WeightOverride() { weight = saved; }
};
