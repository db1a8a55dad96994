// Win, draw and loss figures for a reported score ("UCI_ShowWDL"): per mille for the side to
// move, from a model fitted to the engine's own games (tools/match/wdl-fit.js).
#pragma once
#include <cstddef>
#include "board/board.h"

struct WdlFigures {
    int win;
    int draw;
    int loss;  // the three sum to 1000
};

// Both sides' men counted pawn 1, knight and bishop 3, rook 5, queen 9 (78 at the start).
// Reads the board's counts only.
int wdl_material(const Board* board);

// The figures for a centipawn score with this much material on the board; mate > 0 (a mate
// in that many moves) or a tablebase win gives 1000/0/0, mate < 0 or a tablebase loss
// 0/0/1000. Touches nothing.
WdlFigures wdl_from_score(int score, int mate, int material);

// " wdl <w> <d> <l>" for an info line while "UCI_ShowWDL" is true, else "": written into
// text (size at least 32), which is returned. Reads the option and the board's counts.
const char* wdl_text(char* text, size_t size, int score, int mate, const Board* board);
