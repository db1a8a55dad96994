// Operating-system layer: the few calls the engine needs from its platform.
#pragma once
#include <cstdint>

// Monotonic wall clock in milliseconds (wraps like a 32-bit tick counter would not: 64 bits).
int64_t platform_wall_ms();
// Processor time used by the process, in seconds.
double platform_cpu_seconds();
// True when a line or the end of input is waiting on standard input; never blocks.
bool input_pending();
// Run-time library loading by bare file name (the platform's library search).
void* platform_library_open(const char* name);
void* platform_library_symbol(void* library, const char* name);
// 15 random bits, from the generator seeded at start-up.
int platform_random15();
void platform_random_seed(unsigned seed);
// Runs fn(context) and returns true, or false when fn touched memory it cannot read (a damaged
// or truncated file mapped by an outside library): the fault ends fn, not the process. Where
// the platform cannot catch such faults, fn runs unguarded.
bool platform_guarded_call(void (*fn)(void* context), void* context);
// True when the path names a regular file (after links): reading it cannot block.
bool platform_regular_file(const char* path);
// Calls fn with every entry name of a directory; false when the path cannot be read as one.
bool platform_directory_each(const char* path, void (*fn)(const char* name, void* context), void* context);
