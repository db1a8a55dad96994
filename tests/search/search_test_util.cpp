#include "search_test_util.h"

void search_test_setup() {
    // Start-up tables and the evaluation's (without opening a book).
    eval_test_init();
    if (trans_table.entries == nullptr) {
        option_set("Hash", "4");
        tt_resize();
    }
    tt_clear();
    tt_always_replace = false;
    ordering_tables_reset(&search_main.ordering);
    search_reset();
    search_settings_read();
    search_main.extension_ply_limit = 10 * 8;
    // Node tests never reach the poll: it would read the test's standard input.
    search_main.poll_countdown = 1 << 30;
}

Move move_of(const Board* board, const char* text) { return move_parse(board, text); }

std::vector<int> picker_drain(MovePicker* picker) {
    std::vector<int> moves;
    while (Move m = picker_next(picker)) moves.push_back(m);
    return moves;
}
