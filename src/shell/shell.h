// Engine shell: start-up, the command loop, output helpers and the option registry.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cinttypes>

struct Board;

// ---- output and failure helpers ----
void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void* my_malloc(size_t size);
bool my_file_read_line(FILE* stream, char* buffer, int size);

// How the normal and fatal ends of the process leave: normally they end it; harnesses
// (fuzzers) may turn them into an exception of this type instead.
struct EngineExit {
    int status;
};
extern bool shell_exit_throws;
[[noreturn]] void shell_exit(int status);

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
// "Clear Hash" pressed: empties the table now, or once the running search has sent its
// best move.
void shell_clear_hash();
extern bool clear_hash_pending;  // pressed while a search or its best move was under way
void parse_position_args(const char* line);
// The game board at start-up and after "position startpos".
inline constexpr char STARTPOS_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// ---- option registry ----
struct OptionEntry {
    const char* name;
    bool declared;
    const char* default_text;
    const char* type_text;
    const char* extra_text;
    char* value;
};
extern OptionEntry option_table[];

void option_defaults();
OptionEntry* option_find(const char* name);
bool string_equal_nocase(const char* a, const char* b);
bool option_set(const char* name, const char* value);
const char* option_get(const char* name);
// Spin options are clamped to their advertised range when read (Hash keeps its own rules).
int option_int(const char* name);
bool option_bool(const char* name);
void option_list();
void parse_setoption_args(const char* line);
// Whether a setoption line names this button (case as option names: ignored).
bool setoption_is_button(const char* line, const char* button);
// Reads a leading decimal integer like atoi, saturating at the 32-bit range.
int parse_int_saturating(const char* text);
