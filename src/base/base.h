// Ground floor: output, failure and allocation helpers, the process ends, line input and the
// option registry. Every other module may use it; it uses none of them.
#pragma once
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- output and failure helpers (output.cpp) ----
// One line on standard output (at most 4095 characters, longer text is cut).
void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// While true, send_line writes nothing (the bench's searches).
extern bool send_line_muted;
// Writes the message to standard error and ends the process through shell_exit(1).
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// malloc that never returns nullptr: failure is fatal.
void* my_malloc(size_t size);
// One line without its line ending; false at the end of input, a read error is fatal.
bool my_file_read_line(FILE* stream, char* buffer, int size);

// How the normal and fatal ends of the process leave: normally they end it; harnesses
// (fuzzers) may turn them into an exception of this type instead.
struct EngineExit {
    int status;
};
extern bool shell_exit_throws;
[[noreturn]] void shell_exit(int status);

// ---- internal checks ----
// CORVANE_ASSERT(condition) tests an invariant in builds made with CORVANE_CHECKS (cmake
// -DCORVANE_CHECKS=ON) and is nothing otherwise; a failure is fatal and names the place.
[[noreturn]] void check_failed(const char* condition, const char* detail, const char* file, int line);
#ifdef CORVANE_CHECKS
#define CORVANE_ASSERT(condition) ((condition) ? void(0) : check_failed(#condition, "", __FILE__, __LINE__))
#define CORVANE_CHECKED true
#else
#define CORVANE_ASSERT(condition) ((void)0)
#define CORVANE_CHECKED false
#endif

// ---- option registry (options.cpp) ----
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
// Stores a copy of the value text; false for an unknown name.
bool option_set(const char* name, const char* value);
// The value text; an unknown name is fatal.
const char* option_get(const char* name);
// Spin options are clamped to their advertised range when read (Hash keeps its own rules).
int option_int(const char* name);
bool option_bool(const char* name);
// Writes the "option name ..." line of every declared option.
void option_list();
// Reads a leading decimal integer like atoi, saturating at the 32-bit range.
int parse_int_saturating(const char* text);
