// bench: the engine's bench (shell/bench.cpp) with the tool's closing line.
#include <cinttypes>
#include <cstdio>

#include "shell/shell.h"
#include "tool.h"

namespace {

// Reads the arguments, runs the shared bench and prints one closing line; unreadable arguments
// return 2 before any search. 5000 nodes in 20 ms give nps 250000, and a time of 0 gives nps 0
// instead of a division by zero.
int run_bench(int argc, char** argv) {
    BenchSettings settings;
    if (!bench_args_read(argc, argv, &settings)) return 2;
    BenchResult result = bench_run(&settings, stdout);
    double nps = result.time_ms > 0 ? double(result.nodes) * 1000.0 / double(result.time_ms) : 0.0;
    printf("bench nodes %" PRId64 " time_ms %" PRId64 " nps %.0f\n", result.nodes, result.time_ms, nps);
    return 0;
}

ToolRegistration reg("bench", "bench [<depth> [<threads>]] [--syzygy <folder>]", run_bench);

}  // namespace
