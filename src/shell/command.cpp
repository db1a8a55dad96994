// The command loop, the one-line handler and the first-time initialisation.
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"
#include "shell/shell.h"

// Set at the start of engine_init and cleared by command_loop; "Clear Hash" and "ucinewgame" leave
// the table alone until it is set.
bool engine_initialised = false;
bool searching = false;
bool hold_bestmove = false;
// A finished search whose result is still held: parse_go sets it when the hold outlasts the
// search, and "stop" or "ponderhit" sends the report and clears it.
bool bestmove_pending = false;
bool clear_hash_pending = false;
Board game_board;

static bool starts_with(const char* line, const char* prefix) {
    return strncmp(line, prefix, strlen(prefix)) == 0;
}

// "quit" and the end of the input: the pool's threads are joined before the process ends
// (a search still running is stopped first).
[[noreturn]] static void shell_quit() {
    search_pool_shutdown();
    shell_exit(0);
}

// Runs once, at the first "go", "position" or "isready" that arrives idle, so options set before
// then decide the book and the table size.
void engine_init() {
    if (engine_initialised) return;
    engine_initialised = true;
    if (option_bool("OwnBook")) book_open(option_get("BookFile"));
    shell_table_resize();
    eval_tables_build();
}

void shell_table_resize() {
    // The pool's threads share the work of emptying a large table: they start now.
    search_pool_resize(option_int("Threads"));
    TableSize size = tt_resize();
    if (size.reduced)
        send_line("info string Hash: %d MB could not be allocated, using %d MB", size.asked_mb, size.held_mb);
}

void shell_hash_changed() {
    int megabytes = option_int("Hash");
    // tt_resize would read a value such as 2 as 16 and could resize the table.
    if (megabytes < 4) return;  // stored, but the table keeps its size
    shell_table_resize();
}

void shell_clear_hash() {
    if (searching || bestmove_pending) {
        clear_hash_pending = true;
        return;
    }
    clear_hash_pending = false;
    if (engine_initialised) tt_clear();  // before that the table is made empty anyway
}

void handle_command_line(char* line) {
    bool idle = !searching && !bestmove_pending;
    if (starts_with(line, "debug ")) return;
    if (starts_with(line, "go ")) {
        if (!idle) return;
        engine_init();
        parse_go(line);
        return;
    }
    if (strcmp(line, "isready") == 0) {
        if (idle) engine_init();
        send_line("readyok");
        return;
    }
    if (strcmp(line, "ponderhit") == 0) {
        if (searching) {
            search_limits.infinite = false;
            hold_bestmove = false;
        } else if (bestmove_pending) {
            report_final();
            bestmove_pending = false;
            if (clear_hash_pending) shell_clear_hash();
        }
        return;
    }
    if (starts_with(line, "position ")) {
        if (!idle) return;
        engine_init();
        parse_position_args(line);
        return;
    }
    if (strcmp(line, "quit") == 0) shell_quit();
    if (starts_with(line, "setoption ")) {
        // The one setting a search may be given: it waits for the search to end.
        if (idle) parse_setoption_args(line);
        else if (setoption_is_button(line, "Clear Hash")) shell_clear_hash();
        return;
    }
    if (strcmp(line, "stop") == 0) {
        if (searching) {
            search_progress.stop_requested = true;
            hold_bestmove = false;
        } else if (bestmove_pending) {
            report_final();
            bestmove_pending = false;
            if (clear_hash_pending) shell_clear_hash();
        }
        return;
    }
    if (strcmp(line, "uci") == 0) {
        send_line("id name Corvane 1.0 Beta 4bx");
        send_line("id author Ambrel, Kovrin and Ulsted");
        option_list();
        send_line("uciok");
        return;
    }
    if (strcmp(line, "ucinewgame") == 0) {
        if (idle && engine_initialised) {
            tt_clear();
        }
        return;
    }
}

void handle_command() {
    static char line[65536];
    if (!my_file_read_line(stdin, line, sizeof line)) shell_quit();
    handle_command_line(line);
}

void command_loop() {
    searching = false;
    hold_bestmove = false;
    bestmove_pending = false;
    engine_initialised = false;
    search_reset();
    // A "go" with no "position" before it searches the starting position.
    board_from_fen(&game_board, STARTPOS_FEN);
    for (;;) handle_command();
}
