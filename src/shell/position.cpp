// The position command: set the game board and play the listed moves on it.
#include <cstring>

#include "board/board.h"
#include "shell/shell.h"

static bool move_is_legal(Board* board, Move move) {
    MoveList list;
    generate_legal(&list, board);
    for (int i = 0; i < list.count; i++)
        if (list.moves[i] == move) return true;
    return false;
}

void parse_position_args(const char* line) {
    const char* fen = strstr(line, "fen ");
    const char* moves = strstr(line, "moves ");
    if (fen != nullptr && (moves == nullptr || fen < moves)) {
        fen += 4;
        size_t n = moves != nullptr ? size_t(moves - fen) : strlen(fen);
        if (moves != nullptr && n > 0) n--;  // the blank before "moves "
        static char fen_text[65536];
        if (n >= sizeof fen_text) n = sizeof fen_text - 1;
        memcpy(fen_text, fen, n);
        fen_text[n] = '\0';
        board_from_fen(&game_board, fen_text, option_bool("UCI_Chess960"));
    } else {
        board_from_fen(&game_board, STARTPOS_FEN, option_bool("UCI_Chess960"));
    }
    if (moves == nullptr) return;
    const char* p = moves + 6;
    MoveUndo undo;
    while (*p != '\0') {
        while (*p == ' ') p++;
        if (*p == '\0') break;
        char text[8];
        int n = 0;
        while (n < 4 && p[n] != '\0' && p[n] != ' ') {
            text[n] = p[n];
            n++;
        }
        if (n == 4 && p[4] != '\0' && p[4] != ' ') {
            text[4] = p[4];
            n = 5;
        }
        text[n] = '\0';
        Move move = n >= 4 ? move_parse(&game_board, text) : Move(0);
        if (move == 0 || !move_is_legal(&game_board, move)) {
            // Stop here: the board keeps the position reached before this move. The text
            // is echoed as printable ASCII only, since the interface reads our output as text.
            for (int i = 0; i < n; i++)
                if (static_cast<unsigned char>(text[i]) < 0x21 || static_cast<unsigned char>(text[i]) > 0x7e)
                    text[i] = '?';
            send_line("info string illegal move %s", text);
            return;
        }
        make_move(&game_board, move, &undo);
        board_history_trim(&game_board);  // a game of any length fits the key history
        p += n;
    }
}
