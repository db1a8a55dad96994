// Shared helpers for the search tests.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_test_util.h"
#include "eval/eval_test_util.h"
#include "search/search.h"
#include "shell/shell.h"

// Engine start-up state (tables, option defaults), a table of the default size and the
// per-search tables reset as at the start of a search.
void search_test_setup();

Move move_of(const Board* board, const char* text);
std::vector<int> picker_drain(MovePicker* picker);
