// Shared set-up for the evaluation tests: start-up tables, evaluation tables
// built from the options, boards from FEN, and a guard for option changes.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"
#include "shell/shell.h"

// Start-up tables once per process, and evaluation tables from the defaults
// (unless a test has already built them).
inline void eval_test_init() {
    static const bool done = [] {
        shell_tables_init();
        eval_tables_build();
        return true;
    }();
    (void)done;
}

inline std::unique_ptr<Board> board_of(const char* fen) {
    auto board = std::make_unique<Board>();
    board_from_fen(board.get(), fen);
    return board;
}

// Sets options and rebuilds the evaluation tables; restores both when it ends.
class EvalOptions {
  public:
    explicit EvalOptions(std::initializer_list<std::pair<const char*, const char*>> values) {
        eval_test_init();
        for (const auto& [name, value] : values) {
            saved_.emplace_back(name, option_get(name));
            option_set(name, value);
        }
        eval_tables_build();
    }
    ~EvalOptions() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) option_set(it->first.c_str(), it->second.c_str());
        eval_tables_build();
    }
    EvalOptions(const EvalOptions&) = delete;
    EvalOptions& operator=(const EvalOptions&) = delete;

  private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Sets the draw score the evaluation reads; restores it when it ends.
class DrawScore {
  public:
    explicit DrawScore(int score) : saved_(search_settings.draw_score) { search_settings.draw_score = eval_draw_score = score; }
    ~DrawScore() { search_settings.draw_score = eval_draw_score = saved_; }
    DrawScore(const DrawScore&) = delete;
    DrawScore& operator=(const DrawScore&) = delete;

  private:
    int saved_;
};

inline bool side_to_move_in_check(const Board* board) {
    return square_attacked(board, board->pieces[board->turn][0], board->turn ^ 1);
}

// Full evaluation (no lazy exit) of a board as the search would see it on a fresh copy.
inline int full_eval(const Board* board) {
    auto copy = std::make_unique<Board>(*board);
    copy->lazy_eval_margin = 0;
    return evaluate(&eval_caches, copy.get(), -30000, false, side_to_move_in_check(copy.get()));
}
