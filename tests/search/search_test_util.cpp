#include "search_test_util.h"

#include "eval/eval.h"

void search_test_setup() {
    static bool started = false;
    if (!started) {
        shell_tables_init();
        // The evaluation's part of the first-time initialisation (without opening a book).
        eval_tables_build();
        started = true;
    }
    if (trans_table.entries == nullptr) {
        option_set("Hash", "4");
        tt_resize();
    }
    tt_clear();
    tt_always_replace = false;
    ordering_tables_reset();
    search_reset();
    search_settings_read();
    search_state.extension_ply_limit = 10 * 8;
    // Node tests never reach the poll: it would read the test's standard input.
    search_progress.poll_countdown = 1 << 30;
}

std::unique_ptr<Board> board_from(const std::string& fen) {
    auto board = std::make_unique<Board>();
    board_from_fen(board.get(), fen.c_str());
    return board;
}

Move move_of(const Board* board, const char* text) { return move_parse(board, text); }

std::string move_name(int move) {
    char text[8];
    move_format(Move(move), text, sizeof text);
    return text;
}

std::vector<int> picker_drain(MovePicker* picker) {
    std::vector<int> moves;
    while (Move m = picker_next(picker)) moves.push_back(m);
    return moves;
}
