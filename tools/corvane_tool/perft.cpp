// perft and divide: leaf counts of the legal move tree, for checking the move generator.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "shell/shell.h"
#include "tool.h"

namespace {


// Counts the positions depth plies below this one by recursion and leaves the board as it found
// it. A depth of 0 or less counts the position itself, giving 1.
uint64_t perft(Board* board, int depth) {
    // The last ply is counted, not played.
    if (depth <= 1) return depth == 1 ? uint64_t(count_legal_moves(board)) : 1;
    MoveList list;
    generate_legal(&list, board);
    uint64_t nodes = 0;
    // One undo record per recursion level is enough, since each move is taken back before the next
    // is made.
    MoveUndo undo;
    for (int i = 0; i < list.count; i++) {
        make_move(board, list.moves[i], &undo);
        nodes += perft(board, depth - 1);
        unmake_move(board, list.moves[i], &undo);
    }
    return nodes;
}

int run(int argc, char** argv, bool divide) {
    // --chess960, anywhere on the line, reads Fischer Random castling fields and writes
    // castling as the king taking its rook.
    bool chess960 = false;
    // Closes the gap in argv in place while argv[0] stays the command name: "perft --chess960 3"
    // becomes "perft 3" and argc drops from 3 to 2.
    int kept = 0;
    for (int i = 0; i < argc; i++) {
        if (i > 0 && std::string(argv[i]) == "--chess960")
            chess960 = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (argc < 2) {
        fprintf(stderr, "usage: corvane_tool %s [--chess960] <depth> [<fen>]\n", argv[0]);
        return 2;
    }
    int depth = atoi(argv[1]);
    std::string fen;
    // An unquoted FEN arrives as several arguments, so they are joined again with single spaces.
    for (int i = 2; i < argc; i++) {
        if (!fen.empty()) fen += ' ';
        fen += argv[i];
    }
    if (fen.empty()) fen = STARTPOS_FEN;
    tool_engine_startup();
    static Board board;
    board_from_fen(&board, fen.c_str(), chess960);
    uint64_t nodes = 0;
    // At depth 0 there are no root moves to split the count by, so divide falls back to the plain
    // count.
    if (divide && depth >= 1) {
        MoveList list;
        generate_legal(&list, &board);
        MoveUndo undo;
        for (int i = 0; i < list.count; i++) {
            char text[8];
            move_format(list.moves[i], text, sizeof text);
            make_move(&board, list.moves[i], &undo);
            // At depth 1 this is perft at depth 0, so each move shows 1 and the total is the
            // number of legal moves, as perft 1 gives.
            uint64_t n = perft(&board, depth - 1);
            unmake_move(&board, list.moves[i], &undo);
            printf("%s: %" PRIu64 "\n", text, n);
            nodes += n;
        }
    } else {
        nodes = perft(&board, depth);
    }
    printf("nodes %" PRIu64 "\n", nodes);
    return 0;
}

int run_perft(int argc, char** argv) { return run(argc, argv, false); }
int run_divide(int argc, char** argv) { return run(argc, argv, true); }

ToolRegistration perft_reg("perft", "perft [--chess960] <depth> [<fen>]", run_perft);
ToolRegistration divide_reg("divide", "divide [--chess960] <depth> [<fen>]", run_divide);

}  // namespace
