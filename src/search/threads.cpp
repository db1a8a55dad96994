// The pool of search threads: helpers started once and kept asleep on a condition between
// searches, each with its own worker record (board, ordering tables, ply stack, counters,
// evaluation caches, completed result). They share only the transposition table and a few
// counters. They print nothing; the main thread keeps the clock, reads the input, reports,
// and chooses the move from its own line and the helpers' completed ones.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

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
// The search to the last ply needs about 2 MB of stack. With hundreds of threads a 32-bit
// process may run out of address space: the pool then keeps the threads that did start.
constexpr size_t HELPER_STACK_BYTES = size_t(8) << 20;

// A helper thread and what it owns.
struct PoolThread {
    PlatformThread thread;
    SearchWorker worker;
    EvalCaches caches;
    int index;              // 1 .. THREADS_MAX - 1
    uint64_t generation;    // the last job it has taken
    bool quit;              // leave at the next wake-up
};

// The job the pool runs: fn on threads 1 .. count - 1 (the main thread runs its own part).
struct PoolJob {
    void (*fn)(int index, int count, void* context);
    int count;
    void* context;
};

PlatformMonitor pool_monitor;
// Where helpers wait for the first completed line of a node-limited search.
PlatformMonitor line_monitor;
bool pool_ready = false;
PoolThread* pool_threads[THREADS_MAX];  // [0] unused: the main thread
int pool_size = 1;                      // threads, the main thread included
uint64_t pool_generation = 0;           // raised for each job
PoolJob pool_job = {nullptr, 0, nullptr};
int pool_busy = 0;                      // helpers still running the current job

void pool_init() {
    if (pool_ready) return;
    platform_monitor_init(&pool_monitor);
    platform_monitor_init(&line_monitor);
    pool_ready = true;
}

void pool_thread_main(void* arg) {
    auto* t = static_cast<PoolThread*>(arg);
    platform_monitor_lock(&pool_monitor);
    for (;;) {
        while (t->generation == pool_generation && !t->quit) platform_monitor_wait(&pool_monitor);
        if (t->quit) break;
        t->generation = pool_generation;
        const PoolJob job = pool_job;
        if (t->index >= job.count) continue;
        platform_monitor_unlock(&pool_monitor);
        job.fn(t->index, job.count, job.context);
        platform_monitor_lock(&pool_monitor);
        if (--pool_busy == 0) platform_monitor_broadcast(&pool_monitor);
    }
    platform_monitor_unlock(&pool_monitor);
}

// Starts the job on helpers 1 .. count - 1 and returns at once.
void pool_start(int count, void (*fn)(int, int, void*), void* context) {
    platform_monitor_lock(&pool_monitor);
    pool_job = PoolJob{fn, count, context};
    pool_busy = count - 1;
    pool_generation++;
    platform_monitor_broadcast(&pool_monitor);
    platform_monitor_unlock(&pool_monitor);
}

// Waits until every helper of the job has returned.
void pool_wait() {
    platform_monitor_lock(&pool_monitor);
    while (pool_busy > 0) platform_monitor_wait(&pool_monitor);
    platform_monitor_unlock(&pool_monitor);
}

void pool_thread_free(PoolThread* t) {
    eval_caches_free(&t->caches);
    t->~PoolThread();
    free(t);
}

SearchWorker* pool_worker(int index) { return index == 0 ? &search_main : &pool_threads[index]->worker; }

// ---- the parallel search ----

int helpers_running = 0;  // helpers searching in this search
int helpers_counted = 0;  // helpers whose nodes count in this search (kept after the stop)
std::atomic<bool> helpers_stop{false};
// Nodes and tablebase hits the helpers have published in this search.
std::atomic<int64_t> helper_nodes{0};
std::atomic<int64_t> helper_tablebase_hits{0};
// The main thread's own count as of its last poll, for the helpers' node-limit test.
std::atomic<int64_t> main_nodes{0};
// What the helpers test at their polls: a node count and a wall-clock deadline (ms), both
// far off when the search has none, and whether some thread has completed a line.
std::atomic<int64_t> shared_node_bound{INT64_MAX};
std::atomic<int64_t> shared_deadline_ms{INT64_MAX};
// The soft time target (ms), and when the main thread last polled: a main thread that has not
// polled for a while past the target is starved of processor time by the helpers (more
// threads than cores), and the helpers then end the search for it.
std::atomic<int64_t> shared_target_ms{INT64_MAX};
std::atomic<int64_t> main_poll_ms{0};
constexpr int64_t MAIN_STARVED_MS = 10;
std::atomic<bool> any_line_completed{false};
// The deepest iteration the main thread, and any helper, has completed in this search.
std::atomic<int> main_depth_done{0};
std::atomic<int> helper_depth_done{0};
// Set by the main thread's poll when it leaves its iteration for a helper's line.
bool main_overtaken = false;

// Threads searching each root move at each depth, by a hash of the two: a collision only
// makes a move look busy, which defers it and loses nothing.
constexpr int ROOT_BUSY_SLOTS = 4096;
std::atomic<int> root_busy[ROOT_BUSY_SLOTS];
std::atomic<bool> root_sharing{false};  // set before the helpers start, cleared once they are back
inline std::atomic<int>& root_busy_slot(Move move, int depth) {
    return root_busy[(uint32_t(move) * 2654435761u + uint32_t(depth) * 40503u) % ROOT_BUSY_SLOTS];
}

// The depth the deepest line any thread has completed.
int depth_done_anywhere() {
    int done = main_depth_done.load(std::memory_order_relaxed);
    int by_helper = helper_depth_done.load(std::memory_order_relaxed);
    return done > by_helper ? done : by_helper;
}

// The root all helpers copy: written before the helpers are woken.
Board helper_root_board;
MoveList helper_root_moves;
int helper_root_legal_count;  // the root position's legal moves, "searchmoves" or not
int helper_poll_interval = HELPER_POLL_INTERVAL;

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
    helper_nodes.fetch_add(w->nodes - w->nodes_published, std::memory_order_relaxed);
    w->nodes_published = w->nodes;
    helper_tablebase_hits.fetch_add(w->tablebase_hits - w->tablebase_hits_published, std::memory_order_relaxed);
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
        w->board = helper_root_board;
        w->root_depth = depth;
        search_aspiration(w, &w->root_moves, &w->board, depth, first);
        first = false;
        worker_publish_completed(w, depth);
    }
}

// Under a node limit the helpers start once the main thread has its first line: before it
// their nodes would come on top of that line's, which one thread has to finish for a move
// to exist, and the count would pass the bound by up to their whole share.
bool helpers_wait_for_line = false;

void wait_for_first_line() {
    platform_monitor_lock(&line_monitor);
    while (!any_line_completed.load(std::memory_order_relaxed) && !helpers_stop.load(std::memory_order_relaxed))
        platform_monitor_wait(&line_monitor);
    platform_monitor_unlock(&line_monitor);
}

void wake_line_waiters() {
    platform_monitor_lock(&line_monitor);
    platform_monitor_broadcast(&line_monitor);
    platform_monitor_unlock(&line_monitor);
}

void helper_search(int index, int, void*) {
    SearchWorker* w = pool_worker(index);
    eval_caches_refresh(w->eval);
    worker_search_reset(w);
    ordering_tables_reset(&w->ordering);
    w->poll_interval = helper_poll_interval;
    w->poll_countdown = helper_poll_interval;
    w->root_moves = helper_root_moves;
    w->root_legal_count = helper_root_legal_count;
    if (helpers_wait_for_line) wait_for_first_line();
    try {
        if (!helpers_stop.load(std::memory_order_relaxed)) helper_iterate(w);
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
    any_line_completed.store(true, std::memory_order_relaxed);
    int known = helper_depth_done.load(std::memory_order_relaxed);
    while (depth > known && !helper_depth_done.compare_exchange_weak(known, depth, std::memory_order_relaxed)) {
    }
}

int search_pool_resize(int threads) {
    if (threads < 1) threads = 1;
    if (threads > THREADS_MAX) threads = THREADS_MAX;
    pool_init();
    if (threads < pool_size) {
        platform_monitor_lock(&pool_monitor);
        for (int k = threads; k < pool_size; k++) pool_threads[k]->quit = true;
        platform_monitor_broadcast(&pool_monitor);
        platform_monitor_unlock(&pool_monitor);
        for (int k = threads; k < pool_size; k++) {
            PoolThread* t = pool_threads[k];
            platform_thread_join(&t->thread);
            platform_monitor_destroy(&t->worker.result_lock);
            pool_thread_free(t);
            pool_threads[k] = nullptr;
        }
        pool_size = threads;
    }
    int refused = 0;
    while (pool_size < threads) {
        // Zeroed by calloc rather than by a constructor: the half megabyte of terms is then
        // not touched before the thread evaluates.
        void* memory = calloc(1, sizeof(PoolThread));
        if (memory == nullptr) {
            refused = 1;
            break;
        }
        auto* t = new (memory) PoolThread;
        if (!eval_caches_make(&t->caches)) {
            pool_thread_free(t);
            refused = 1;
            break;
        }
        t->index = pool_size;
        t->worker.index = pool_size;
        t->worker.eval = &t->caches;
        t->worker.poll = search_helper_poll;
        platform_monitor_init(&t->worker.result_lock);
        platform_monitor_lock(&pool_monitor);
        t->generation = pool_generation;  // no job taken yet
        platform_monitor_unlock(&pool_monitor);
        if (!platform_thread_start(&t->thread, pool_thread_main, t, HELPER_STACK_BYTES)) {
            platform_monitor_destroy(&t->worker.result_lock);
            pool_thread_free(t);
            refused = 1;
            break;
        }
        pool_threads[pool_size++] = t;
    }
    if (refused) send_line("info string %d of %d threads started", pool_size, threads);
    return pool_size;
}

void search_pool_shutdown() {
    if (!pool_ready) return;
    helpers_stop.store(true, std::memory_order_relaxed);  // a search in progress ends first
    search_pool_resize(1);
}

int search_pool_size() { return pool_size; }

void search_pool_run(int count, void (*fn)(int, int, void*), void* context) {
    pool_init();
    if (count > pool_size) count = pool_size;
    if (count < 1) count = 1;
    if (count > 1) pool_start(count, fn, context);
    fn(0, count, context);
    if (count > 1) pool_wait();
}

void search_helper_poll(SearchWorker* w) {
    helper_publish_counts(w);
    tt_add_used(&trans_table, &w->tt_fresh);
    if (helpers_stop.load(std::memory_order_relaxed)) throw SearchAbandon{};
    // The limits are tested here too: on a crowded machine the main thread may not run
    // for a while, and the move must not wait for it.
    if (helper_nodes.load(std::memory_order_relaxed) + main_nodes.load(std::memory_order_relaxed) >=
        shared_node_bound.load(std::memory_order_relaxed)) {
        helpers_stop.store(true, std::memory_order_relaxed);
        throw SearchAbandon{};
    }
    const int64_t target = shared_target_ms.load(std::memory_order_relaxed);
    if (target != INT64_MAX) {
        const int64_t now = platform_wall_ms();
        if (now >= shared_deadline_ms.load(std::memory_order_relaxed) ||
            (now >= target && now - main_poll_ms.load(std::memory_order_relaxed) >= MAIN_STARVED_MS)) {
            helpers_stop.store(true, std::memory_order_relaxed);
            throw SearchAbandon{};
        }
    }
}

void search_helpers_publish_limits(SearchWorker* w) {
    if (helpers_running == 0) return;
    main_nodes.store(w->nodes, std::memory_order_relaxed);
    const SearchLimits& limits = search_limits;
    shared_node_bound.store(limits.node_bounded && !limits.infinite ? limits.node_bound : INT64_MAX,
                            std::memory_order_relaxed);
    int64_t deadline = INT64_MAX, target = INT64_MAX;
    if (limits.time_bounded && !limits.infinite && search_timer.is_running) {
        const double started_ms = search_timer.wall_started * 1000.0;
        deadline = int64_t(started_ms + limits.time_maximum * 1000.0) + 1;
        target = int64_t(started_ms + limits.time_target * 1000.0) + 1;
        if (target > deadline) target = deadline;
    }
    main_poll_ms.store(platform_wall_ms(), std::memory_order_relaxed);
    shared_deadline_ms.store(deadline, std::memory_order_relaxed);
    shared_target_ms.store(target, std::memory_order_relaxed);
    if (w->line_completed) any_line_completed.store(true, std::memory_order_relaxed);
}

bool search_helpers_line_completed() {
    return helpers_running > 0 && helper_depth_done.load(std::memory_order_relaxed) > 0;
}

bool search_helpers_stopping() { return helpers_running > 0 && helpers_stop.load(std::memory_order_relaxed); }

bool search_helpers_overtake(int depth) {
    if (helpers_running == 0 || depth < 2 || helper_depth_done.load(std::memory_order_relaxed) < depth) return false;
    main_overtaken = true;
    return true;
}

bool search_helpers_overtaken() {
    bool overtaken = main_overtaken;
    main_overtaken = false;
    return overtaken;
}

int search_helpers_take_result(MultiPvSlot* slot, int* seldepth) {
    // The deepest completed line, the best score among equally deep ones.
    SearchWorker* best = nullptr;
    int best_depth = 0;
    int best_score = 0;
    for (int k = 1; k <= helpers_counted; k++) {
        SearchWorker* w = pool_worker(k);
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
    helpers_running = 0;
    helpers_counted = 0;
    helper_nodes.store(0, std::memory_order_relaxed);
    helper_tablebase_hits.store(0, std::memory_order_relaxed);
    if (threads < 1) threads = 1;
    if (threads > THREADS_MAX) threads = THREADS_MAX;
    const int count = threads < pool_size ? threads : pool_size;
    if (count <= 1) return 1;

    helper_root_board = *root;
    helper_root_moves = *root_moves;
    helper_root_legal_count = search_main.root_legal_count;  // set by the driver
    helpers_stop.store(false, std::memory_order_relaxed);
    main_depth_done.store(0, std::memory_order_relaxed);
    helper_depth_done.store(0, std::memory_order_relaxed);
    any_line_completed.store(false, std::memory_order_relaxed);
    main_overtaken = false;
    for (auto& slot : root_busy) slot.store(0, std::memory_order_relaxed);
    root_sharing.store(true, std::memory_order_relaxed);
    // A helper not yet scheduled must not show the line of an earlier search.
    for (int k = 1; k < count; k++) pool_worker(k)->completed_depth.store(0, std::memory_order_relaxed);
    helpers_running = count - 1;
    helpers_counted = helpers_running;
    // Under a node limit every thread polls often enough that the count is overshot by at
    // most about a hundredth of it (plus a thousand nodes) over all threads.
    helper_poll_interval = HELPER_POLL_INTERVAL;
    helpers_wait_for_line = search_limits.node_bounded && !search_limits.infinite;
    if (search_limits.node_bounded) {
        int64_t share = (search_limits.node_bound / 100 + 1000) / count;
        if (share < 1) share = 1;
        if (share < helper_poll_interval) helper_poll_interval = int(share);
    }
    SearchWorker& main = search_main;
    main.poll_interval = THREADED_MAIN_POLL_INTERVAL < helper_poll_interval ? THREADED_MAIN_POLL_INTERVAL
                                                                            : helper_poll_interval;
    if (main.poll_countdown > main.poll_interval) main.poll_countdown = main.poll_interval;
    search_helpers_publish_limits(&main);
    pool_start(count, helper_search, nullptr);
    return count;
}

void search_helpers_forget() {
    helpers_counted = 0;
    helper_nodes.store(0, std::memory_order_relaxed);
    helper_tablebase_hits.store(0, std::memory_order_relaxed);
}

void search_helpers_depth_done(int depth) {
    main_depth_done.store(depth, std::memory_order_relaxed);
    if (helpers_wait_for_line && !any_line_completed.load(std::memory_order_relaxed)) {
        any_line_completed.store(true, std::memory_order_relaxed);
        wake_line_waiters();
    }
}

void search_helpers_stop() {
    if (helpers_running == 0) return;
    helpers_stop.store(true, std::memory_order_relaxed);
    if (helpers_wait_for_line) wake_line_waiters();
    pool_wait();
    helpers_running = 0;
    root_sharing.store(false, std::memory_order_relaxed);
}

bool search_root_move_busy(Move move, int depth) {
    return root_sharing.load(std::memory_order_relaxed) && root_busy_slot(move, depth).load(std::memory_order_relaxed) > 0;
}

void search_root_move_enter(Move move, int depth) {
    if (root_sharing.load(std::memory_order_relaxed)) root_busy_slot(move, depth).fetch_add(1, std::memory_order_relaxed);
}

void search_root_move_leave(Move move, int depth) {
    if (root_sharing.load(std::memory_order_relaxed)) root_busy_slot(move, depth).fetch_sub(1, std::memory_order_relaxed);
}

int64_t search_helpers_tablebase_hits() {
    return helpers_counted > 0 ? helper_tablebase_hits.load(std::memory_order_relaxed) : 0;
}

int search_threads_counted() { return helpers_counted + 1; }

int64_t search_nodes_total() {
    int64_t total = search_main.nodes;
    if (helpers_counted > 0) total += helper_nodes.load(std::memory_order_relaxed);
    return total;
}
