/*
 * Starts the shell, then runs the command loop; when that returns, exit status is 0.
 */
#include "shell/shell.h"

int main() {
    shell_startup();
    command_loop();
}
