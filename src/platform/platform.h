// Operating-system layer: the few calls the engine needs from its platform.
#pragma once
#include <cstddef>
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
// Memory for a large table, on huge pages where the system grants them (fewer address
// translation misses on random probes); nullptr when there is not enough memory. The
// contents are undefined. Release with platform_large_free.
void* platform_large_alloc(size_t size);
void platform_large_free(void* memory);

// Threads of the parallel search: started with a stack of the given size (the search
// recurses deep), joined once. False when the system refuses another thread.
// The record stays in place from the start to the join.
struct PlatformThread {
    uintptr_t handle;
    void (*body)(void*);
    void* arg;
};
bool platform_thread_start(PlatformThread* thread, void (*body)(void*), void* arg, size_t stack_bytes);
void platform_thread_join(PlatformThread* thread);
// Processors the system has online; at least 1.
int platform_processor_count();
// A lock with one condition, for threads that sleep between searches. The record is opaque
// storage for the system's own lock and condition; it stays in place while in use.
struct PlatformMonitor {
    alignas(16) unsigned char storage[128];
};
void platform_monitor_init(PlatformMonitor* monitor);
void platform_monitor_destroy(PlatformMonitor* monitor);
void platform_monitor_lock(PlatformMonitor* monitor);
void platform_monitor_unlock(PlatformMonitor* monitor);
// With the lock held: releases it, sleeps until a broadcast (or spuriously), takes it again.
void platform_monitor_wait(PlatformMonitor* monitor);
// Wakes every waiter; called with the lock held.
void platform_monitor_broadcast(PlatformMonitor* monitor);
// A whole file mapped read-only into memory (tablebases): nullptr when it cannot be opened
// or mapped, or is empty; its size in *size. Release with platform_unmap_file.
const uint8_t* platform_map_file(const char* path, size_t* size);
void platform_unmap_file(const uint8_t* data, size_t size);
// The separator of folder lists ("SyzygyPath"): ';' on Windows, whose paths hold ':'.
#if defined(_WIN32)
constexpr char PLATFORM_PATH_SEPARATOR = ';';
#else
constexpr char PLATFORM_PATH_SEPARATOR = ':';
#endif
// True when the path names a regular file (after links): reading it cannot block.
bool platform_regular_file(const char* path);
// Calls fn with every entry name of a directory; false when the path cannot be read as one.
bool platform_directory_each(const char* path, void (*fn)(const char* name, void* context), void* context);
// Gives up the processor for about this many milliseconds.
void platform_sleep_ms(int ms);
