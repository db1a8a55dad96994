// Drives the Windows platform layer on its own, for the tests run under Wine.
//   platform_probe input   polls standard input every 5 ms: prints "idle" each time the
//                          poll finds nothing (after start and after each line), reads a
//                          line when one is pending and prints "line <text>", prints "eof"
//                          and ends at the end of input; gives up after 60 s of polling.
//   platform_probe clocks  prints "wall <ms> sleep <ms> cpu <seconds>" measured over a 300 ms
//                          sleep followed by a 300 ms busy loop (sleep: the wall clock's
//                          reading at the sleep's end).
//   platform_probe library <name> <symbol>  prints "library missing", "symbol missing" or
//                          "symbol found".
//   platform_probe ticks <count>...  prints the wall clock's milliseconds for a run of
//                          32-bit tick counts, one a line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// The wall clock's tick extension, from the Windows platform file (not part of the
// platform interface).
int64_t windows_ticks_extended(uint32_t ticks);

static int probe_input() {
    bool said_idle = false;
    for (int polls = 0; polls < 12000; polls++) {
        if (!input_pending()) {
            if (!said_idle) printf("idle\n");
            said_idle = true;
            Sleep(5);
            continue;
        }
        char line[256];
        if (fgets(line, sizeof line, stdin) == nullptr) {
            printf("eof\n");
            return 0;
        }
        line[strcspn(line, "\r\n")] = '\0';
        printf("line %s\n", line);
        said_idle = false;
    }
    printf("timeout\n");
    return 1;
}

static int probe_clocks() {
    int64_t wall0 = platform_wall_ms();
    double cpu0 = platform_cpu_seconds();
    Sleep(300);
    int64_t slept = platform_wall_ms();
    int64_t busy_until = slept + 300;
    volatile unsigned sink = 0;
    while (platform_wall_ms() < busy_until)
        for (int i = 0; i < 10000; i++) sink = sink * 3 + 1;
    printf("wall %lld sleep %lld cpu %.3f\n", (long long)(platform_wall_ms() - wall0),
           (long long)(slept - wall0), platform_cpu_seconds() - cpu0);
    return 0;
}

static int probe_library(const char* name, const char* symbol) {
    void* library = platform_library_open(name);
    if (library == nullptr) {
        printf("library missing\n");
        return 0;
    }
    printf(platform_library_symbol(library, symbol) ? "symbol found\n" : "symbol missing\n");
    return 0;
}

static int probe_ticks(int count, char** ticks) {
    for (int i = 0; i < count; i++)
        printf("%lld\n", (long long)windows_ticks_extended(uint32_t(strtoul(ticks[i], nullptr, 10))));
    return 0;
}

int main(int argc, char** argv) {
    setvbuf(stdin, nullptr, _IONBF, 0);
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 2 && strcmp(argv[1], "input") == 0) return probe_input();
    if (argc == 2 && strcmp(argv[1], "clocks") == 0) return probe_clocks();
    if (argc == 4 && strcmp(argv[1], "library") == 0) return probe_library(argv[2], argv[3]);
    if (argc >= 2 && strcmp(argv[1], "ticks") == 0) return probe_ticks(argc - 2, argv + 2);
    fprintf(stderr, "usage: platform_probe input | clocks | library <name> <symbol> | ticks <count>...\n");
    return 2;
}
