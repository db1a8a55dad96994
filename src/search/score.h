// Search scores and the limits every part of the search shares.
#pragma once
#include <cstdint>
#include "board/board.h"

// Centipawns for the side to move. Mated at ply p scores p - MATE_VALUE.
constexpr int MATE_VALUE = 30000;
constexpr int MATE_BOUND = 29744;   // beyond this in absolute value: a mate score
constexpr int SCORE_NONE = -32767;  // a node without a score yet
constexpr int MAX_PLY = 256;        // rows of the per-ply tables; the search stops at ply 255
constexpr int MULTIPV_MAX = 10;

// Thrown by search_poll to abandon a running search; caught by search_start.
// Search frames hold nothing that needs destroying, so unwinding is all it takes.
struct SearchAbandon {};
