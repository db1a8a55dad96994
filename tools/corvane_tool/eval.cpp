// corvane_tool eval: the static evaluation of a position, with the facts it is built from.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"
#include "shell/shell.h"
#include "tool.h"

namespace {

// Prints the parts of a position's static evaluation and then the score itself. run_eval starts
// the engine's tables, applies the options from the command line, rebuilds what depends on them,
// and only then sets up the board and probes it. Registration under "eval" makes it a command of
// the tool.
const char usage[] = "eval [--setoption \"<name>=<value>\"]... [--contempt <cp>] [<fen>]";

int run_eval(int argc, char** argv) {
    // As the engine starts: the bitbase library, then the option defaults and fixed tables.
    bitbase_load("");
    tool_engine_startup();
    int arg = 1;
    // Options must come before the position: the first argument that is neither switch starts the
    // FEN.
    while (arg < argc && (std::strcmp(argv[arg], "--setoption") == 0 || std::strcmp(argv[arg], "--contempt") == 0)) {
        if (arg + 1 >= argc) {
            std::fprintf(stderr, "usage: corvane_tool %s\n", usage);
            return 2;
        }
        if (std::strcmp(argv[arg], "--contempt") == 0) {
            option_set("Contempt Factor", argv[arg + 1]);
            arg += 2;
            continue;
        }
        const std::string setting = argv[arg + 1];
        // The split is at the first "=", so a value may itself contain one: "BookFile=a=b" sets
        // BookFile to "a=b".
        const size_t equals = setting.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "eval: --setoption needs \"<name>=<value>\", got \"%s\"\n", setting.c_str());
            return 2;
        }
        const std::string name = setting.substr(0, equals);
        if (!option_set(name.c_str(), setting.c_str() + equals + 1)) {
            std::fprintf(stderr, "eval: unknown option \"%s\"\n", name.c_str());
            return 2;
        }
        arg += 2;
    }
    // The FEN may come as one argument or as its six words.
    std::string fen = arg < argc ? argv[arg++] : STARTPOS_FEN;
    // Words the shell has split are joined again with single blanks; a FEN quoted as one argument
    // skips this loop.
    for (; arg < argc; arg++) fen += std::string(" ") + argv[arg];

    // Both calls must follow the option loop, or the evaluation would run on values from before
    // the command line was read.
    eval_tables_build();
    search_settings_read();

    // A fresh board, as the search's copy of the game board: lazy margin 0.
    auto board = std::make_unique<Board>();
    board_from_fen(board.get(), fen.c_str());
    board->lazy_eval_margin = 0;
    // Tests the side to move's king square for attack by the other side; turn ^ 1 swaps the two
    // colours. The result is printed below and also handed to evaluate.
    const bool in_check = square_attacked(board.get(), board->pieces[board->turn][0], board->turn ^ 1);

    MaterialFacts m;
    material_probe(&eval_caches, board.get(), &m);
    PawnFacts p;
    pawn_probe(&eval_caches, board.get(), &p);
    std::printf("material opening %d endgame %d phase %d\n", m.opening, m.endgame, m.phase);
    std::printf("material ending %d flags %d side_flags %d %d draw_factor %d %d\n", m.ending_kind, m.flags,
                m.side_flags[WHITE], m.side_flags[BLACK], m.draw_factor[WHITE], m.draw_factor[BLACK]);
    std::printf("pst opening %d endgame %d\n", board->pst_opening, board->pst_endgame);
    std::printf("pawns opening %d endgame %d passed %d %d weak %d %d\n", p.opening, p.endgame,
                p.passed_files[WHITE], p.passed_files[BLACK], p.weak_files[WHITE], p.weak_files[BLACK]);
    std::printf("side to move %s%s\n", board->turn == WHITE ? "white" : "black", in_check ? ", in check" : "");

    const int score = evaluate(&eval_caches, board.get(), -30000, false, in_check);
    std::printf("eval %d\n", score);
    return 0;
}

ToolRegistration registration("eval", usage, run_eval);

}  // namespace
