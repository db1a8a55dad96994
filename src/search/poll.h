// Clocks, polling and reports: the stopwatch, the progress figures, the main thread's poll
// (input, limits, the decision to abandon) and the info and bestmove lines (poll.cpp,
// reports.cpp, root.cpp).
#pragma once
#include <cstdint>
#include "search/tt.h"
#include "search/worker.h"

void stopwatch_reset(Timer* timer);
void stopwatch_start(Timer* timer);
double stopwatch_wall(const Timer* timer);
double stopwatch_cpu(const Timer* timer);
// Elapsed time, speed over all threads and the process's processor load.
void progress_update();
// The main thread's poll. Refreshes the clocks, writes the periodic progress lines, runs
// search_input_handler while input waits, sets time_is_up at the limits, and throws
// SearchAbandon when the search must end. Under a node limit it shortens the worker's
// poll_countdown so that the next poll falls on the limit.
void search_poll(SearchWorker* w);
// Under a node limit: brings the next poll forward to fall on the count, each of `threads`
// threads taking its share of the `nodes_left` (at least one node).
void node_limit_countdown(SearchWorker* w, int64_t nodes_left, int threads);
// What search_poll runs for each waiting input line: the shell installs its command handler
// (which may set stop_requested or change options); while none is installed, input waits.
extern void (*search_input_handler)();
void report_progress();
void report_hashfull(TransTable* table);
// The info lines and "bestmove" of the main worker's first line.
void report_final();
// Reports the worker's current MultiPV line (all lines once the last one of the depth is in).
void pv_report(SearchWorker* w);

// Counts a node (nodes, max_ply) and polls every poll_interval nodes: the poll may then
// read and act on input, write progress lines, and abandon the search by throwing SearchAbandon.
inline void search_count_node(SearchWorker* w, int ply) {
    w->nodes += 1;
    if (ply > w->max_ply) w->max_ply = ply;
    if (--w->poll_countdown <= 0) {
        w->poll_countdown += w->poll_interval;
        w->poll(w);
    }
}
