#include <cstring>

#include "shell/shell.h"

int main(int argc, char** argv) {
    // `corvane_x64 bench [...]`: the bench alone, as testing frameworks run it; any other
    // arguments are ignored and the engine talks UCI.
    if (argc >= 2 && strcmp(argv[1], "bench") == 0) return bench_command(argc - 1, argv + 1);
    shell_startup();
    command_loop();
}
