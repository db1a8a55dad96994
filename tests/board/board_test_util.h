// Shared helpers for the board tests.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "board/board.h"

// Builds the fixed tables once, in the engine's start-up order.
void board_test_tables();

// A board set from FEN (the FEN must be valid: a bad one fails the test), as a Fischer
// Random position with chess960.
Board board_at(const std::string& fen, bool chess960 = false);

std::string move_text(Move m);
std::set<int> move_set(const MoveList& list);

// Legal moves, as text, of `fen` after the listed moves (blank-separated); the moves are
// played up to the first one that is not legal, as the engine's position command does.
std::set<std::string> legal_after(const std::string& fen, const std::string& moves = "", bool chess960 = false);

// Perft positions of an EPD file in tests/data with their expected counts by depth.
struct PerftCase {
    std::string fen;
    std::vector<uint64_t> counts;  // counts[d - 1] is the leaf count at depth d
};
std::vector<PerftCase> perft_cases(const std::string& file = "perft.epd");
// Leaves of the legal move tree, every move made and unmade (the slow, plain count that the
// engine's own perft is checked against); depth at least 1.
uint64_t perft_by_making(Board* b, int depth);

// True when the side that has just moved left its king attacked.
bool mover_left_king_attacked(const Board& b);
