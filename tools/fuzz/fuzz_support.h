// Support for the libFuzzer targets. The engine's ends of process ("quit", the end of
// input, fatal_error) come back to the harness as EngineExit and are no findings;
// standard input is fed from the fuzz buffer; searches are held to a small depth.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: fixed tables, option defaults, first-time initialisation with a
// small table, throwing exits, output to nowhere.
void fuzz_engine_setup();
// Before each input: idle shell, start position, option defaults, search depth 2; and an
// empty transposition table for targets that search.
void fuzz_session_reset(bool clear_table = false);
// The bytes become what standard input reads next, ending in end of input.
void fuzz_feed_input(const uint8_t* data, size_t size);
// A finding: reports it and stops the process so libFuzzer keeps the input.
[[noreturn]] void fuzz_finding(const char* what);
// Consistency of a board after any sequence of our own moves: keys agree with a
// recomputation from scratch and counts with the squares.
void fuzz_check_board(const struct Board* board);
