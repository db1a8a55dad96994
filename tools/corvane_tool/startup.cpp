/*
 * Gives the tool's commands one start-up call, which builds the shell's tables.
 */
#include "shell/shell.h"
#include "tool.h"

void tool_engine_startup() { shell_tables_init(); }
