// corvane_tool: developers' commands (perft, divide, eval, bench, ...).
// Each command lives in its own file and registers itself here.
#pragma once

using ToolCommand = int (*)(int argc, char** argv);  // argv[0] is the command name

struct ToolRegistration {
    ToolRegistration(const char* name, const char* usage, ToolCommand run);
};

// Prepares the engine's state as at start-up (tables, option defaults), without the command loop.
void tool_engine_startup();
