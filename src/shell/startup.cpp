// Start-up: every fixed table, before the command loop.
#include <cstdio>
#include <ctime>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"
#include "platform/platform.h"
#include "shell/shell.h"

void shell_tables_init() {
    option_defaults();
    board_tables_init();
    piece_tables_init();
    pawn_masks_init();
    piece_value_init();
    distance_table_init();
    attack_tables_init();
    castle_keys_init();
    tt_init();
    book_init();
    // The search sits below the shell and does not include its header, so it receives the command
    // handler through this pointer.
    search_input_handler = handle_command;
}

void shell_startup() {
    // setvbuf must come before any other operation on a stream, so both calls precede the banner.
    setvbuf(stdin, nullptr, _IONBF, 0);
    setvbuf(stdout, nullptr, _IONBF, 0);
    platform_random_seed(unsigned(time(nullptr)));
    printf("Corvane based on Halvek 2.1 and Mirrel by Ambrel, Kovrin and Ulsted\n");
    bitbase_load("");
    shell_tables_init();
}
