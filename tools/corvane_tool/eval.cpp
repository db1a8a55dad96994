// eval: the static evaluation of one position as the search sees it on a fresh copy,
// with the bitbase library loaded the way the engine's start-up loads it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"
#include "tool.h"

namespace {

const char start_fen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int run_eval(int argc, char** argv) {
    int first = 1;
    int contempt = 0;
    if (argc >= 3 && strcmp(argv[1], "--contempt") == 0) {
        contempt = atoi(argv[2]);
        first = 3;
    }
    std::string fen;
    for (int i = first; i < argc; i++) {
        if (!fen.empty()) fen += ' ';
        fen += argv[i];
    }
    if (fen.empty()) fen = start_fen;
    tool_engine_startup();
    bitbase_load("");
    eval_tables_build();
    search_settings.draw_score = contempt;
    static Board board;
    board_from_fen(&board, fen.c_str());
    board.lazy_eval_margin = 0;
    const bool in_check = square_attacked(&board, board.pieces[board.turn][0], board.turn ^ 1);
    printf("eval %d\n", evaluate(&board, -30000, false, in_check));
    return 0;
}

ToolRegistration reg("eval", "eval [--contempt <cp>] [<fen>]", run_eval);

}  // namespace
