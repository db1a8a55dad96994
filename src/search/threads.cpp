// The parallel search ("Threads"): helper threads of the pool (pool.cpp) search the main
// thread's root beside it, each with its own worker record. They share the transposition
// table and the one record below; they print nothing. The main thread keeps the clock,
// reads the input, reports, and chooses the move from its own line and the helpers'
// completed ones.
#include <atomic>
#include <cstdint>

#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "base/base.h"

namespace {

// Helpers poll only flags, a clock and a counter: often, so that they follow a stop
// within a few milliseconds even on a loaded machine.
constexpr int HELPER_POLL_INTERVAL = 2048;
// With helpers running, the main thread gets a smaller share of a core: it polls more
// often so that "stop" and the clock are still followed within a few milliseconds.
constexpr int THREADED_MAIN_POLL_INTERVAL = 2048;
// A main thread that has not polled for this long past the soft time target is starved of
// processor time by the helpers (more threads than cores): the helpers then end the search.
constexpr int64_t MAIN_STARVED_MS = 10;
// Threads searching each root move at each depth, by a hash of the two: a collision only
// makes a move look busy, which defers it and loses nothing.
constexpr int ROOT_BUSY_SLOTS = 4096;

// What the threads of one search share, read and written by any of them at their polls
// (relaxed: each value stands alone). The main thread sets it before it wakes the helpers.
struct SharedSearch {
    std::atomic<bool> stop{false};
    // Nodes and tablebase hits the helpers have published, and the main thread's own count
    // as of its last poll, for the helpers' node-limit test.
    std::atomic<int64_t> helper_nodes{0};
    std::atomic<int64_t> helper_tablebase_hits{0};
    std::atomic<int64_t> main_nodes{0};
    // The limits as the main thread last published them: a node count, a hard deadline and a
    // soft target (wall-clock ms), each far off when the search has none; and when the main
    // thread last polled.
    std::atomic<int64_t> node_bound{INT64_MAX};
    std::atomic<int64_t> deadline_ms{INT64_MAX};
    std::atomic<int64_t> target_ms{INT64_MAX};
    std::atomic<int64_t> main_poll_ms{0};
    // Whether some thread has completed a line, and the deepest iteration the main thread,
    // and any helper, has completed.
    std::atomic<bool> any_line_completed{false};
    std::atomic<int> main_depth_done{0};
    std::atomic<int> helper_depth_done{0};
    // Set before the helpers start, cleared once they are back.
    std::atomic<bool> root_sharing{false};
    std::atomic<int> root_busy[ROOT_BUSY_SLOTS];
    // Where helpers wait for the first completed line of a node-limited search.
    PlatformMonitor line_monitor;
    bool line_monitor_ready = false;
};

// What every helper starts from: written by the main thread before it wakes them, only
// read while they run.
struct HelperStart {
    Board board;
    MoveList moves;
    int legal_count;  // the root position's legal moves, "searchmoves" or not
    int poll_interval = HELPER_POLL_INTERVAL;
    // Under a node limit the helpers start once the main thread has its first line: before
    // it their nodes would come on top of that line's, which one thread has to finish for a
    // move to exist, and the count would pass the bound by up to their whole share.
    bool wait_for_line = false;
};

// The main thread's own account of the threaded search.
struct MainView {
    int running = 0;         // helpers searching in this search
    int counted = 0;         // helpers whose nodes count in this search (kept after the stop)
    bool overtaken = false;  // the last abandon of its iteration was for a helper's line
};

SharedSearch shared;
HelperStart helper_start;
MainView main_view;

inline std::atomic<int>& root_busy_slot(Move move, int depth) {
    return shared.root_busy[(uint32_t(move) * 2654435761u + uint32_t(depth) * 40503u) % ROOT_BUSY_SLOTS];
}

// The depth of the deepest line any thread has completed.
int depth_done_anywhere() {
    int done = shared.main_depth_done.load(std::memory_order_relaxed);
    int by_helper = shared.helper_depth_done.load(std::memory_order_relaxed);
    return done > by_helper ? done : by_helper;
}

// Helper k leaves out blocks of iterations so that the threads spread over nearby depths
// instead of searching the same one in lock-step.
constexpr int SKIP_PATTERNS = 20;
constexpr int skip_size[SKIP_PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int skip_phase[SKIP_PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

bool helper_skips(int index, int depth) {
    int k = index % SKIP_PATTERNS;
    return ((depth + skip_phase[k]) / skip_size[k]) % 2 != 0;
}

void helper_publish_counts(SearchWorker* w) {
    shared.helper_nodes.fetch_add(w->nodes - w->nodes_published, std::memory_order_relaxed);
    w->nodes_published = w->nodes;
    shared.helper_tablebase_hits.fetch_add(w->tablebase_hits - w->tablebase_hits_published,
                                           std::memory_order_relaxed);
    w->tablebase_hits_published = w->tablebase_hits;
}

void helper_iterate(SearchWorker* w) {
    bool first = true;
    for (int depth = 1; depth <= 63; depth++) {
        // A depth some thread has already completed would only repeat its work.
        int done = depth_done_anywhere();
        if (depth <= done) depth = done + 1;
        if (depth > 63) break;
        // Past a "go depth" bound a result would never be used.
        if (search_limits.depth_bounded && depth > search_limits.depth_bound) break;
        // At a "go depth" bound every helper searches the last depth rather than idle.
        bool last = search_limits.depth_bounded && depth == search_limits.depth_bound;
        if (!last && helper_skips(w->index, depth)) continue;
        w->extension_ply_limit = 10 * depth;
        w->score_dropped = false;
        w->best_changed = false;
        w->board = helper_start.board;
        w->root_depth = depth;
        search_aspiration(w, &w->root_moves, &w->board, depth, first);
        first = false;
        worker_publish_completed(w, depth);
    }
}

void wait_for_first_line() {
    platform_monitor_lock(&shared.line_monitor);
    while (!shared.any_line_completed.load(std::memory_order_relaxed) && !shared.stop.load(std::memory_order_relaxed))
        platform_monitor_wait(&shared.line_monitor);
    platform_monitor_unlock(&shared.line_monitor);
}

void wake_line_waiters() {
    platform_monitor_lock(&shared.line_monitor);
    platform_monitor_broadcast(&shared.line_monitor);
    platform_monitor_unlock(&shared.line_monitor);
}

// Some thread has completed a line: the first time, helpers waiting for it are woken. (The
// main thread's first line may be that of MultiPV line 1 and reach here through its poll.)
void note_line_completed() {
    if (shared.any_line_completed.exchange(true, std::memory_order_relaxed)) return;
    if (helper_start.wait_for_line) wake_line_waiters();
}

// The pool's job on helper `index`.
void helper_search(int index, int, void*) {
    SearchWorker* w = search_pool_worker(index);
    eval_caches_refresh(w->eval);
    worker_search_reset(w);
    ordering_tables_reset(&w->ordering);
    w->poll_interval = helper_start.poll_interval;
    w->poll_countdown = helper_start.poll_interval;
    w->root_moves = helper_start.moves;
    w->root_legal_count = helper_start.legal_count;
    if (helper_start.wait_for_line) wait_for_first_line();
    try {
        if (!shared.stop.load(std::memory_order_relaxed)) helper_iterate(w);
    } catch (const SearchAbandon&) {
        // What an abandoned iteration found is in the table; its completed ones are published.
    }
    tt_add_used(&trans_table, &w->tt_fresh);
    helper_publish_counts(w);
}

}  // namespace

void worker_search_reset(SearchWorker* w) {
    w->nodes = 0;
    w->max_ply = 0;
    w->tablebase_hits = 0;
    w->tt_fresh = 0;
    w->nodes_published = 0;
    w->tablebase_hits_published = 0;
    w->multipv_index = 0;
    w->previous_score = 0;
    w->score_dropped = w->score_dropped_before = w->best_changed = false;
    w->line_completed = false;
    w->root_depth = w->root_move = w->root_move_index = w->root_move_count = 0;
    w->pv_slots[0] = MultiPvSlot{};
}

void worker_publish_completed(SearchWorker* w, int depth) {
    platform_monitor_lock(&w->result_lock);
    w->completed = w->pv_slots[0];
    w->completed.depth = depth;
    w->completed_seldepth = w->max_ply;
    w->completed_depth.store(depth, std::memory_order_relaxed);
    platform_monitor_unlock(&w->result_lock);
    note_line_completed();
    int known = shared.helper_depth_done.load(std::memory_order_relaxed);
    while (depth > known && !shared.helper_depth_done.compare_exchange_weak(known, depth, std::memory_order_relaxed)) {
    }
}

void search_pool_shutdown() {
    shared.stop.store(true, std::memory_order_relaxed);  // a search in progress ends first
    search_pool_resize(1);
}

void search_helper_poll(SearchWorker* w) {
    helper_publish_counts(w);
    tt_add_used(&trans_table, &w->tt_fresh);
    if (shared.stop.load(std::memory_order_relaxed)) throw SearchAbandon{};
    // The limits are tested here too: on a crowded machine the main thread may not run
    // for a while, and the move must not wait for it.
    if (shared.helper_nodes.load(std::memory_order_relaxed) + shared.main_nodes.load(std::memory_order_relaxed) >=
        shared.node_bound.load(std::memory_order_relaxed)) {
        shared.stop.store(true, std::memory_order_relaxed);
        throw SearchAbandon{};
    }
    const int64_t target = shared.target_ms.load(std::memory_order_relaxed);
    if (target != INT64_MAX) {
        const int64_t now = platform_wall_ms();
        if (now >= shared.deadline_ms.load(std::memory_order_relaxed) ||
            (now >= target && now - shared.main_poll_ms.load(std::memory_order_relaxed) >= MAIN_STARVED_MS)) {
            shared.stop.store(true, std::memory_order_relaxed);
            throw SearchAbandon{};
        }
    }
}

void search_helpers_publish_limits(SearchWorker* w) {
    if (main_view.running == 0) return;
    shared.main_nodes.store(w->nodes, std::memory_order_relaxed);
    const SearchLimits& limits = search_limits;
    shared.node_bound.store(limits.node_bounded && !limits.infinite ? limits.node_bound : INT64_MAX,
                            std::memory_order_relaxed);
    int64_t deadline = INT64_MAX, target = INT64_MAX;
    if (limits.time_bounded && !limits.infinite && search_timer.is_running) {
        const double started_ms = search_timer.wall_started * 1000.0;
        deadline = int64_t(started_ms + limits.time_maximum * 1000.0) + 1;
        target = int64_t(started_ms + limits.time_target * 1000.0) + 1;
        if (target > deadline) target = deadline;
    }
    shared.main_poll_ms.store(platform_wall_ms(), std::memory_order_relaxed);
    shared.deadline_ms.store(deadline, std::memory_order_relaxed);
    shared.target_ms.store(target, std::memory_order_relaxed);
    if (w->line_completed) note_line_completed();
}

bool search_helpers_line_completed() {
    return main_view.running > 0 && shared.helper_depth_done.load(std::memory_order_relaxed) > 0;
}

bool search_helpers_stopping() { return main_view.running > 0 && shared.stop.load(std::memory_order_relaxed); }

bool search_helpers_overtake(int depth) {
    if (main_view.running == 0 || depth < 2 || shared.helper_depth_done.load(std::memory_order_relaxed) < depth)
        return false;
    main_view.overtaken = true;
    return true;
}

bool search_helpers_overtaken() {
    bool overtaken = main_view.overtaken;
    main_view.overtaken = false;
    return overtaken;
}

int search_helpers_take_result(MultiPvSlot* slot, int* seldepth) {
    // The deepest completed line, the best score among equally deep ones.
    SearchWorker* best = nullptr;
    int best_depth = 0;
    int best_score = 0;
    for (int k = 1; k <= main_view.counted; k++) {
        SearchWorker* w = search_pool_worker(k);
        platform_monitor_lock(&w->result_lock);
        const int depth = w->completed_depth.load(std::memory_order_relaxed);
        const int score = w->completed.score;
        platform_monitor_unlock(&w->result_lock);
        if (depth > best_depth || (depth == best_depth && depth > 0 && score > best_score)) {
            best = w;
            best_depth = depth;
            best_score = score;
        }
    }
    if (best == nullptr) return 0;
    platform_monitor_lock(&best->result_lock);
    *slot = best->completed;
    *seldepth = best->completed_seldepth;
    platform_monitor_unlock(&best->result_lock);
    return slot->depth;
}

int search_helpers_start(int threads, const Board* root, const MoveList* root_moves) {
    main_view.running = 0;
    search_helpers_forget();
    const int pool_size = search_pool_size();
    const int count = threads < pool_size ? threads : pool_size;
    if (count <= 1) return 1;
    if (!shared.line_monitor_ready) {
        platform_monitor_init(&shared.line_monitor);
        shared.line_monitor_ready = true;
    }

    helper_start.board = *root;
    helper_start.moves = *root_moves;
    helper_start.legal_count = search_main.root_legal_count;  // set by the driver
    shared.stop.store(false, std::memory_order_relaxed);
    shared.main_depth_done.store(0, std::memory_order_relaxed);
    shared.helper_depth_done.store(0, std::memory_order_relaxed);
    shared.any_line_completed.store(false, std::memory_order_relaxed);
    main_view.overtaken = false;
    for (auto& slot : shared.root_busy) slot.store(0, std::memory_order_relaxed);
    shared.root_sharing.store(true, std::memory_order_relaxed);
    // A helper not yet scheduled must not show the line of an earlier search.
    for (int k = 1; k < count; k++) search_pool_worker(k)->completed_depth.store(0, std::memory_order_relaxed);
    main_view.running = count - 1;
    main_view.counted = main_view.running;
    // Under a node limit every thread polls often enough that the count is overshot by at
    // most about a hundredth of it (plus a thousand nodes) over all threads.
    helper_start.poll_interval = HELPER_POLL_INTERVAL;
    helper_start.wait_for_line = search_limits.node_bounded && !search_limits.infinite;
    if (search_limits.node_bounded) {
        int64_t share = (search_limits.node_bound / 100 + 1000) / count;
        if (share < 1) share = 1;
        if (share < helper_start.poll_interval) helper_start.poll_interval = int(share);
    }
    SearchWorker& main = search_main;
    main.poll_interval = THREADED_MAIN_POLL_INTERVAL < helper_start.poll_interval ? THREADED_MAIN_POLL_INTERVAL
                                                                                 : helper_start.poll_interval;
    if (main.poll_countdown > main.poll_interval) main.poll_countdown = main.poll_interval;
    search_helpers_publish_limits(&main);
    search_pool_start(count, helper_search, nullptr);
    return count;
}

void search_helpers_forget() {
    main_view.counted = 0;
    shared.helper_nodes.store(0, std::memory_order_relaxed);
    shared.helper_tablebase_hits.store(0, std::memory_order_relaxed);
}

void search_helpers_depth_done(int depth) {
    shared.main_depth_done.store(depth, std::memory_order_relaxed);
    note_line_completed();
}

void search_helpers_stop() {
    if (main_view.running == 0) return;
    shared.stop.store(true, std::memory_order_relaxed);
    if (helper_start.wait_for_line) wake_line_waiters();
    search_pool_wait();
    main_view.running = 0;
    shared.root_sharing.store(false, std::memory_order_relaxed);
}

bool search_root_move_busy(Move move, int depth) {
    return shared.root_sharing.load(std::memory_order_relaxed) &&
           root_busy_slot(move, depth).load(std::memory_order_relaxed) > 0;
}

void search_root_move_enter(Move move, int depth) {
    if (shared.root_sharing.load(std::memory_order_relaxed))
        root_busy_slot(move, depth).fetch_add(1, std::memory_order_relaxed);
}

void search_root_move_leave(Move move, int depth) {
    if (shared.root_sharing.load(std::memory_order_relaxed))
        root_busy_slot(move, depth).fetch_sub(1, std::memory_order_relaxed);
}

int64_t search_helpers_tablebase_hits() {
    return main_view.counted > 0 ? shared.helper_tablebase_hits.load(std::memory_order_relaxed) : 0;
}

int search_threads_counted() { return main_view.counted + 1; }

int64_t search_nodes_total() {
    int64_t total = search_main.nodes;
    if (main_view.counted > 0) total += shared.helper_nodes.load(std::memory_order_relaxed);
    return total;
}
