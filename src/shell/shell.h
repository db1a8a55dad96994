// Engine shell: start-up, the command loop and the commands' parsers. The top layer: it
// drives the search and the book; nothing below it includes this header.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/base.h"

struct Board;

// ---- command loop ----
extern bool engine_initialised;
extern bool searching;
extern bool hold_bestmove;
extern bool bestmove_pending;
extern Board game_board;

void shell_startup();        // start-up steps before the command loop
[[noreturn]] void command_loop();
void handle_command();
void handle_command_line(char* line);  // acts on one line already read
void engine_init();
void shell_tables_init();   // option defaults and the fixed tables of start-up
void shell_hash_changed();  // "Hash" set after the first-time initialisation
// Sizes the transposition table from "Hash"; says so in an info string when memory
// allowed only a smaller table.
void shell_table_resize();
// "Clear Hash" pressed: empties the table now, or once the running search has sent its
// best move.
void shell_clear_hash();
extern bool clear_hash_pending;  // pressed while a search or its best move was under way
void parse_position_args(const char* line);
// The game board at start-up and after "position startpos".
inline constexpr char STARTPOS_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// ---- options command (setoption.cpp) ----
// The name and value of a "setoption" line; "Hash" after the first-time initialisation
// re-creates the table at once.
void parse_setoption_args(const char* line);
// Whether a setoption line names this button (case as option names: ignored).
bool setoption_is_button(const char* line, const char* button);

// ---------------------------------------------------------------------------
// The go command (go.cpp), in steps so that the time budget can be checked alone
// ---------------------------------------------------------------------------
// Values of one go line; times in seconds, -1 (or -1.0) where the keyword is absent.
struct GoArgs {
    double binc, btime, winc, wtime, movetime;
    int depth, mate, movestogo;
    bool infinite, ponder;
    int64_t nodes;          // -1 absent; at least 1 otherwise
    char* searchmoves;      // first word after "searchmoves" in the split line, or nullptr
    int searchmoves_count;  // move-shaped words from there on
};
// Reads the words after "go"; the line is split in place. A keyword without its
// argument is fatal. A negative clock or move time counts as 0.
void go_args_read(char* line, GoArgs* args);
// Fills search_limits (after search_reset) from the arguments, the options and the side to move.
void go_limits_fill(const GoArgs* args, int turn);
// Fills search_limits.root_filter from the searchmoves words: the legal ones, each once;
// one info string per word that is not legal here. Empty when none is legal.
void go_root_filter_fill(const GoArgs* args, const Board* board);
// The whole "go" command: limits, the search (or the book move) and the final report.
void parse_go(char* line);

// ---- bench (bench.cpp) ----
// A fixed set of positions, each searched to a fixed depth from a fresh table; the node
// total at the default depth with one thread is the engine's functional signature.
inline constexpr int BENCH_DEFAULT_DEPTH = 9;
inline constexpr int BENCH_DEPTH_MAX = 63;
struct BenchSettings {
    int depth;                // 1 .. BENCH_DEPTH_MAX
    int threads;              // more than one makes the node total vary from run to run
    const char* syzygy_path;  // tables set as "SyzygyPath", to measure their cost; or nullptr
};
struct BenchResult {
    int64_t nodes;
    int64_t time_ms;  // in the searches only
};
// Reads the words after "bench" (argv[0]): [<depth> [<threads>]] [--syzygy <folder>]. False,
// with a message on standard error, for a word that is not a number in its range.
bool bench_args_read(int argc, char** argv, BenchSettings* settings);
// Sets the engine up as at start-up (default options, no book), searches every position and
// writes one "position <i> nodes <n>" line each to out. The searches write nothing and read
// no input; the engine's option and table state is left as the last search left it.
BenchResult bench_run(const BenchSettings* settings, FILE* out);
int64_t bench_nps(const BenchResult* result);  // nodes per second of searching; 0 without time
// `corvane_x64 bench ...` (argv[0] "bench"): the lines of bench_run, then "<nodes> nodes
// <nps> nps" on standard output; returns the exit status: 0, or 2 for bad arguments.
int bench_command(int argc, char** argv);

// ---- tb verify (tb_verify.cpp) ----
// Folders are separated as in "SyzygyPath": ';' on Windows, ':' elsewhere.
#if defined(_WIN32)
#define TB_VERIFY_USAGE "tb verify <folder>[;<folder>...] [--threads N]"
#else
#define TB_VERIFY_USAGE "tb verify <folder>[:<folder>...] [--threads N]"
#endif
// `<program> tb verify <folders> [--threads N]` (argv[0] "verify"): checks the embedded
// checksum of every .rtbw and .rtbz file of the folders, one line per damaged file or missing
// folder, then a summary line, on standard output; reads the files only. Returns the exit
// status: 0; 1 when a file is damaged, a folder is missing or no file is found; 2, with
// "usage: <program> ..." on standard error, for bad arguments.
int tb_verify_command(int argc, char** argv, const char* program);
// The folders of a "SyzygyPath"-style list, in order, empty names left out.
std::vector<std::string> tb_folder_list(const std::string& list);
