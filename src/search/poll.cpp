// The search timer, the progress figures and the poll that runs every few thousand
// nodes: clocks, periodic reports, input handling and the decision to abandon.
#include "platform/platform.h"
#include "search/search.h"

void (*search_input_handler)() = nullptr;

static double wall_seconds() { return double(platform_wall_ms()) / 1000.0; }

void stopwatch_reset(Timer* timer) {
    timer->wall_started = 0.0;
    timer->cpu_started = 0.0;
    timer->wall_banked = 0.0;
    timer->cpu_banked = 0.0;
    timer->is_running = false;
}

void stopwatch_start(Timer* timer) {
    timer->is_running = true;
    timer->wall_started = wall_seconds();
    timer->cpu_started = platform_cpu_seconds();
}

double stopwatch_wall(const Timer* timer) {
    double t = timer->wall_banked;
    if (timer->is_running) t += wall_seconds() - timer->wall_started;
    return t;
}

double stopwatch_cpu(const Timer* timer) {
    double t = timer->cpu_banked;
    if (timer->is_running) t += platform_cpu_seconds() - timer->cpu_started;
    return t;
}

void progress_update() {
    SearchProgress& p = search_progress;
    double wall = stopwatch_wall(&search_timer);
    if (wall < 0.0) wall = 0.0;
    p.elapsed = wall;
    p.speed = p.elapsed >= 1.0 ? double(search_nodes_total()) / p.elapsed : 0.0;
    double cpu = stopwatch_cpu(&search_timer);
    if (cpu < 0.0) cpu = 0.0;
    if (wall > 0.0 && cpu > 0.0) {
        // The process's processor time covers every searching thread: a share of all of them.
        p.cpu_load = cpu / (wall * search_threads_counted());
        if (p.cpu_load > 1.0) p.cpu_load = 1.0;
    } else {
        p.cpu_load = 0.0;
    }
}

void search_poll(SearchWorker* w) {
    SearchProgress& p = search_progress;
    const SearchLimits& limits = search_limits;
    SearchWorker& state = *w;
    bool& time_is_up = search_control.time_is_up;

    progress_update();
    if (p.elapsed >= p.last_report_time + 1.0) report_progress();

    // Once "stop" has been read nothing more is taken from the input during this
    // search: a "quit" right behind it acts after the bestmove line.
    while (!p.stop_requested && search_input_handler != nullptr && input_pending()) search_input_handler();

    if (limits.depth_bounded && state.root_depth > limits.depth_bound) time_is_up = true;

    if (limits.time_bounded) {
        if (p.elapsed >= limits.time_maximum) time_is_up = true;
        if (p.elapsed >= limits.time_target && !state.score_dropped &&
            !state.score_dropped_before && state.root_move_index == 0)
            time_is_up = true;
    }

    if (p.abort_allowed &&
        (p.stop_requested || strength_budget_spent() || (time_is_up && !search_limits.infinite) || search_helpers_stopping()))
        throw SearchAbandon{};
    search_helpers_publish_limits(w);

    // A node limit ends the search on its count, but never before the first line: its
    // move is what the count buys. The next poll falls on the count itself (with helper
    // threads, whose nodes count too, it falls near it).
    if (limits.node_bounded) {
        int64_t nodes = search_nodes_total();
        if (nodes >= limits.node_bound) {
            // A helper's completed line will do: the choice at the end takes it.
            if ((state.line_completed || search_helpers_line_completed()) && !limits.infinite) throw SearchAbandon{};
        } else {
            node_limit_countdown(w, limits.node_bound - nodes, search_threads_counted());
        }
    }

    // A helper has completed this iteration already: the driver takes its line over.
    if (p.abort_allowed && limits.multipv_last == 0 && search_helpers_overtake(state.root_depth)) throw SearchAbandon{};
}

void node_limit_countdown(SearchWorker* w, int64_t nodes_left, int threads) {
    int64_t share = nodes_left / threads;
    if (share < 1) share = 1;
    if (share < w->poll_countdown) w->poll_countdown = int(share);
}
