/*
 * Runs the command whose registered name equals the first argument, passing argv on from that
 * name. Static ToolRegistration objects fill the table before main; without a match, the usage
 * lines go to standard error.
 */
#include <cstdio>
#include <cstring>

#include "tool.h"

namespace {
struct Entry {
    const char* name;
    const char* usage;
    ToolCommand run;
};
Entry entries[32];
// Constant-initialised, so it is already 0 when registrations in other files run, whatever their
// order.
int entry_count = 0;
}  // namespace

ToolRegistration::ToolRegistration(const char* name, const char* usage, ToolCommand run) {
    if (entry_count < 32) entries[entry_count++] = {name, usage, run};
}

int main(int argc, char** argv) {
    if (argc >= 2) {
        for (int i = 0; i < entry_count; i++)
            if (strcmp(argv[1], entries[i].name) == 0) return entries[i].run(argc - 1, argv + 1);
    }
    fprintf(stderr, "usage:\n");
    for (int i = 0; i < entry_count; i++) fprintf(stderr, "  corvane_tool %s\n", entries[i].usage);
    return 2;
}
