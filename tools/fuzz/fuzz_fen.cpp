// FEN reader: any text either gives a consistent board or ends through fatal_error, in
// standard and in Fischer Random reading.
// Each legal move is made and unmade; the board must come back exactly.
#include <cstring>
#include <string>

#include "board/board.h"
#include "fuzz_support.h"
#include "shell/shell.h"

static bool same_position(const Board& a, const Board& b) {
    return memcmp(a.squares, b.squares, sizeof a.squares) == 0 && a.turn == b.turn &&
           a.castle_rights == b.castle_rights && a.ep_square == b.ep_square && a.fifty == b.fifty &&
           a.key == b.key && a.pawn_key == b.pawn_key && a.material_key == b.material_key &&
           a.material[0] == b.material[0] && a.material[1] == b.material[1] &&
           a.piece_count[0] == b.piece_count[0] && a.piece_count[1] == b.piece_count[1] &&
           a.pawn_count[0] == b.pawn_count[0] && a.pawn_count[1] == b.pawn_count[1] &&
           a.history_count == b.history_count;
}

// Each text is read twice: as standard FEN and with Fischer Random castling fields.
static void check_text(const std::string& text, bool chess960) {
    static Board board;
    try {
        board_from_fen(&board, text.c_str(), chess960);
    } catch (const EngineExit&) {
        return;  // rejected text: the engine would end here
    }
    fuzz_check_board(&board);
    MoveList list;
    generate_legal(&list, &board);
    for (int i = 0; i < list.count; i++) {
        static Board child;
        child = board;
        MoveUndo undo;
        make_move(&child, list.moves[i], &undo);
        fuzz_check_board(&child);
        unmake_move(&child, list.moves[i], &undo);
        if (!same_position(child, board)) fuzz_finding("make/unmake did not restore the board");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_engine_setup();
    std::string text(reinterpret_cast<const char*>(data), size);
    check_text(text, false);
    check_text(text, true);
    return 0;
}
