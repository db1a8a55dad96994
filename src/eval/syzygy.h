// Syzygy endgame tablebases, probed through Fathom (libfathom.so.1), which is bound at run
// time when a tablebase folder is set, so that the engine links against nothing else.
// Offers: loading the tables of "SyzygyPath", the win/draw/loss probe for the search and
// the distance-to-zero probe of every root move. Touches only this module's state and the
// outside library's; Windows builds have no tables.
#pragma once
#include <cstdint>

#include "board/board.h"

// Win/draw/loss for the side to move; the cursed and blessed results are a win and a loss
// that the fifty-move rule turns into draws.
enum SyzygyWdl : int {
    SYZYGY_LOSS = -2,
    SYZYGY_BLESSED_LOSS = -1,
    SYZYGY_DRAW = 0,
    SYZYGY_CURSED_WIN = 1,
    SYZYGY_WIN = 2,
    SYZYGY_FAILED = 99,  // not in the tables, or the probe could not be made
};

// Men on the board of the largest table loaded; 0 without tables. Set only by syzygy_set_path.
extern int syzygy_largest;

// Loads the tables of a folder list (':'-separated; empty or "<empty>" unloads them) and
// writes one "info string Syzygy: ..." line saying what was found. Never fails: without
// library, folder or valid table the engine goes on without tables.
void syzygy_set_path(const char* path);

// Win/draw/loss of a position with at most syzygy_largest men, no castling rights and the
// halfmove clock at 0; SYZYGY_FAILED otherwise. Safe to call from any thread.
int syzygy_probe_wdl(const Board* board);

// Results of every legal move of a root position, by distance to zero.
struct SyzygyRoot {
    int wdl;  // the position's, with the fifty-move rule applied to its halfmove clock
    int dtz;  // plies to the next capture or pawn move, negative when losing, 0 a draw
    int count;
    Move moves[MAX_MOVES];
    int8_t move_wdl[MAX_MOVES];   // for the mover, after the move, fifty-move rule applied
    int16_t move_dtz[MAX_MOVES];  // the root's distance to zero through this move
};
// Fills root for a position with at most syzygy_largest men and no castling rights; false
// when the tables cannot answer (or the position has no legal move). Main thread only.
bool syzygy_probe_root(const Board* board, SyzygyRoot* root);
