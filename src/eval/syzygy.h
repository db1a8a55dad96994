// Syzygy endgame tablebases, read by the engine's own prober (syzygy_*.cpp) from files
// mapped when "SyzygyPath" is set. Offers: loading the tables of a folder list, the
// win/draw/loss probe for the search, the distance-to-zero probe of a position and of every
// root move. Touches only the table set; probes read it and may switch a damaged file off.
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

// Loads the tables of a folder list (':'-separated, ';' on Windows; empty or "<empty>"
// unloads them) and writes "info string Syzygy: ..." lines saying what was found and which
// files are damaged or skipped. Never fails: without folder or valid table the engine goes
// on without tables. Not while a search runs.
void syzygy_set_path(const char* path);

// Win/draw/loss of a position with at most syzygy_largest men, no castling rights and the
// halfmove clock at 0; SYZYGY_FAILED otherwise (also when a table it needs is missing or
// damaged). Safe to call from any number of threads at once.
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
// when the tables cannot answer (or the position has no legal move). Safe from any thread.
bool syzygy_probe_root(const Board* board, SyzygyRoot* root);

// Distance to zero of a position with at most syzygy_largest men and no castling rights, in
// plies, negative when losing, 0 a draw (no fifty-move rule applied: a cursed win counts
// 100 more); false when the tables cannot answer.
bool syzygy_probe_dtz(const Board* board, int* dtz);
