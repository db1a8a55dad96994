#include <cstring>

#include "shell/shell.h"

int main(int argc, char** argv) {
    // `corvane_x64 bench [...]`: the bench alone, as testing frameworks run it;
    // `corvane_x64 tb verify ...`: a check of downloaded tables. Any other arguments are
    // ignored and the engine talks UCI.
    if (argc >= 2 && strcmp(argv[1], "bench") == 0) return bench_command(argc - 1, argv + 1);
    if (argc >= 3 && strcmp(argv[1], "tb") == 0 && strcmp(argv[2], "verify") == 0)
        return tb_verify_command(argc - 2, argv + 2, "corvane_x64");
    shell_startup();
    command_loop();
}
