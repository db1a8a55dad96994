// corvane_tool tb: what the engine reads from the Syzygy tables for a position, for
// cross-checks against other probers.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "board/board.h"
#include "eval/syzygy.h"
#include "shell/shell.h"
#include "tb.h"
#include "tool.h"

namespace {

const char usage[] = "tb --path <folder>[:<folder>...] <fen>|--fens\n  corvane_tool " TB_VERIFY_USAGE
                     "\n  corvane_tool " TB_CENSUS_USAGE;

// One FEN a line on standard input, one answer a line: "wdl W dtz D table T" (T the WDL
// table's own answer, "-" off a zero clock), "none" when the tables cannot answer. For
// cross-checks of many positions with one start-up.
int probe_fens(const char* path) {
    syzygy_set_path(path);
    auto board = std::make_unique<Board>();
    auto root = std::make_unique<SyzygyRoot>();
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        board_from_fen(board.get(), line);
        MoveList legal;
        generate_legal(&legal, board.get());
        const int table = board->fifty == 0 ? syzygy_probe_wdl(board.get()) : SYZYGY_FAILED;
        char table_text[8] = "-";
        if (board->fifty == 0) std::snprintf(table_text, sizeof table_text, "%d", table);
        if (legal.count == 0) {
            std::printf("wdl %d dtz 0 table %s\n", board_is_mated(board.get()) ? SYZYGY_LOSS : SYZYGY_DRAW,
                        table_text);
        } else if (syzygy_probe_root(board.get(), root.get())) {
            std::printf("wdl %d dtz %d table %s\n", root->wdl, root->dtz, table_text);
        } else {
            std::printf("none\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

int run_tb(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "verify") == 0) return tb_verify_command(argc - 1, argv + 1, "corvane_tool");
    if (argc >= 2 && std::strcmp(argv[1], "census") == 0) return tb_census(argc - 1, argv + 1);
    if (argc < 4 || std::strcmp(argv[1], "--path") != 0) {
        std::fprintf(stderr, "usage: corvane_tool %s\n", usage);
        return 2;
    }
    tool_engine_startup();
    if (std::strcmp(argv[3], "--fens") == 0) return probe_fens(argv[2]);
    std::string fen = argv[3];
    for (int arg = 4; arg < argc; arg++) fen += std::string(" ") + argv[arg];
    auto board = std::make_unique<Board>();
    board_from_fen(board.get(), fen.c_str());

    syzygy_set_path(argv[2]);
    MoveList legal;
    generate_legal(&legal, board.get());
    if (legal.count == 0) {
        // No move to probe: mated or stalemated, as the tables would count it.
        const bool mated = board_is_mated(board.get());
        std::printf("wdl %d dtz 0\n", mated ? SYZYGY_LOSS : SYZYGY_DRAW);
        return 0;
    }
    auto root = std::make_unique<SyzygyRoot>();
    if (!syzygy_probe_root(board.get(), root.get())) {
        std::printf("tb: not in the tables\n");
        return 1;
    }
    for (int i = 0; i < root->count; i++) {
        char text[8];
        move_format(root->moves[i], text, sizeof text);
        std::printf("move %s wdl %d dtz %d\n", text, root->move_wdl[i], root->move_dtz[i]);
    }
    // The search's own probe reads the WDL table; it answers at halfmove clock 0 only.
    if (board->fifty == 0) std::printf("wdl_table %d\n", syzygy_probe_wdl(board.get()));
    std::printf("wdl %d dtz %d\n", root->wdl, root->dtz);
    return 0;
}

ToolRegistration registration("tb", usage, run_tb);

}  // namespace
