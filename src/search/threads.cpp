// Helper threads of the parallel search: they search the main thread's root alongside it,
// each with its own board, ordering tables, ply stack, counters and evaluation caches,
// and share only the transposition table. They print nothing; the main thread keeps
// the clock, reads the input, reports and plays its own best move.
#include <atomic>
#include <cstdlib>

#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "base/base.h"

constinit thread_local int search_thread_index = 0;

namespace {

// Helpers poll only a flag: more often than the main thread, so that they follow a stop
// within a few milliseconds even on a loaded machine.
constexpr int HELPER_POLL_INTERVAL = 2048;
// With helpers running, the main thread gets a smaller share of a core: it polls more
// often so that "stop" and the clock are still followed within a few milliseconds.
constexpr int THREADED_MAIN_POLL_INTERVAL = 2048;
// The main thread's stack on Linux and on the Windows builds: the search to the last ply
// needs about 2 MB of it, and the C library may keep the thread-local tables (under 1 MB)
// there too. With hundreds of threads a 32-bit process may run out of address space: the
// search then runs on the threads that did start.
constexpr size_t HELPER_STACK_BYTES = size_t(8) << 20;

struct HelperSlot {
    PlatformThread thread;
    int index;                  // 1 .. THREADS_MAX - 1
    MaterialTable material;     // kept between searches, lent to the thread
    PawnTable pawns;
    std::atomic<int64_t> nodes; // published by the helper at each poll and at its end
    std::atomic<int64_t> tablebase_hits;  // likewise
};

HelperSlot helpers[THREADS_MAX - 1];
int helpers_allocated = 0;  // slots with caches
int helpers_running = 0;    // slots with a thread started in this search
int helpers_counted = 0;    // slots whose nodes count in this search
std::atomic<bool> helpers_stop{false};
// The deepest iteration the main thread has completed in this search.
std::atomic<int> main_depth_done{0};
// The deepest iteration any helper has completed in this search, and its line: the main
// thread takes it over when it is deeper than the iteration the main thread is in, so
// that the search advances at the pace of whichever thread is first.
std::atomic<int> helper_depth_done{0};
std::atomic<bool> helper_result_busy{false};
MultiPvSlot helper_result;
int helper_result_seldepth = 0;
// Set by the main thread's poll when it leaves its iteration for a helper's line.
bool main_overtaken = false;

// Threads searching each root move at each depth, by a hash of the two: a collision only
// makes a move look busy, which defers it and loses nothing.
constexpr int ROOT_BUSY_SLOTS = 4096;
std::atomic<int> root_busy[ROOT_BUSY_SLOTS];
bool root_sharing = false;  // set before the helpers start, cleared once they are joined
inline std::atomic<int>& root_busy_slot(Move move, int depth) {
    return root_busy[(uint32_t(move) * 2654435761u + uint32_t(depth) * 40503u) % ROOT_BUSY_SLOTS];
}

// The line is a few hundred bytes written once per completed iteration: a spin lock is
// enough, and it is the same on every platform's thread library.
void helper_result_lock() {
    while (helper_result_busy.exchange(true, std::memory_order_acquire)) {
    }
}
void helper_result_unlock() { helper_result_busy.store(false, std::memory_order_release); }

void helper_result_publish(int depth) {
    if (depth <= helper_depth_done.load(std::memory_order_relaxed)) return;
    helper_result_lock();
    if (depth > helper_depth_done.load(std::memory_order_relaxed)) {
        helper_result = search_state.pv_slots[0];
        helper_result.depth = depth;
        helper_result_seldepth = search_progress.max_ply;
        helper_depth_done.store(depth, std::memory_order_relaxed);
    }
    helper_result_unlock();
}

// The deepest depth completed by any thread.
int depth_done_anywhere() {
    int done = main_depth_done.load(std::memory_order_relaxed);
    int by_helper = helper_depth_done.load(std::memory_order_relaxed);
    return done > by_helper ? done : by_helper;
}

// The root all helpers copy: written before the first helper starts.
Board helper_root_board;
MoveList helper_root_moves;
int helper_root_legal_count;  // the root position's legal moves, "searchmoves" or not

// Helper k leaves out blocks of iterations so that the threads spread over nearby depths
// instead of searching the same one in lock-step.
constexpr int SKIP_PATTERNS = 20;
constexpr int skip_size[SKIP_PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int skip_phase[SKIP_PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

bool helper_skips(int index, int depth) {
    int k = index % SKIP_PATTERNS;
    return ((depth + skip_phase[k]) / skip_size[k]) % 2 != 0;
}

void slot_caches_allocate(HelperSlot* slot) {
    slot->material.count = 256;
    slot->material.mask = 255;
    slot->material.entries = static_cast<MaterialFacts*>(my_malloc(256 * sizeof(MaterialFacts)));
    slot->pawns.count = 16384;
    slot->pawns.mask = 16383;
    slot->pawns.entries = static_cast<PawnFacts*>(my_malloc(16384 * sizeof(PawnFacts)));
}

void slot_caches_free(HelperSlot* slot) {
    free(slot->material.entries);
    free(slot->pawns.entries);
    slot->material = MaterialTable{nullptr, 0, 0};
    slot->pawns = PawnTable{nullptr, 0, 0};
}

void helper_iterate() {
    SearchState& st = search_state;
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
        if (!last && helper_skips(search_thread_index, depth)) continue;
        st.extension_ply_limit = 10 * depth;
        st.score_dropped = false;
        st.best_changed = false;
        st.board = helper_root_board;
        st.root_depth = depth;
        search_aspiration(&st.root_moves, &st.board, depth, first);
        first = false;
        helper_result_publish(depth);
    }
}

void helper_main(void* arg) {
    auto* slot = static_cast<HelperSlot*>(arg);
    search_thread_index = slot->index;
    // The caches are cleared for each search: the evaluation weights may have changed.
    material_table = slot->material;
    pawn_table = slot->pawns;
    material_table_clear();
    pawn_table_clear();
    ordering_tables_reset();

    SearchProgress& p = search_progress;
    p = SearchProgress{};
    p.poll_interval = HELPER_POLL_INTERVAL;
    p.poll_countdown = HELPER_POLL_INTERVAL;
    p.abort_allowed = true;

    SearchState& st = search_state;
    st.multipv_index = 0;
    st.root_moves = helper_root_moves;
    st.root_legal_count = helper_root_legal_count;
    st.pv_slots[0] = MultiPvSlot{};
    st.previous_score = 0;
    st.score_dropped = st.score_dropped_before = st.best_changed = false;
    st.easy_move = st.time_is_up = false;
    try {
        helper_iterate();
    } catch (const SearchAbandon&) {
        // The result of a helper is what it left in the table.
    }
    slot->tablebase_hits.store(tablebase_hits, std::memory_order_relaxed);
    slot->nodes.store(p.nodes, std::memory_order_relaxed);
}

}  // namespace

void search_helper_poll() {
    HelperSlot& slot = helpers[search_thread_index - 1];
    slot.nodes.store(search_progress.nodes, std::memory_order_relaxed);
    slot.tablebase_hits.store(tablebase_hits, std::memory_order_relaxed);
    if (helpers_stop.load(std::memory_order_relaxed)) throw SearchAbandon{};
}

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
    helper_result_lock();
    *slot = helper_result;
    *seldepth = helper_result_seldepth;
    helper_result_unlock();
    return slot->depth;
}

int search_helpers_start(int threads, const Board* root, const MoveList* root_moves) {
    if (threads < 1) threads = 1;
    if (threads > THREADS_MAX) threads = THREADS_MAX;
    int wanted = threads - 1;
    // Caches of helpers no longer wanted go back; new ones are made before any thread runs.
    while (helpers_allocated > wanted) slot_caches_free(&helpers[--helpers_allocated]);
    while (helpers_allocated < wanted) {
        HelperSlot* slot = &helpers[helpers_allocated];
        slot->index = helpers_allocated + 1;
        slot_caches_allocate(slot);
        helpers_allocated++;
    }
    helpers_running = 0;
    helpers_counted = 0;
    if (wanted == 0) return 1;

    helper_root_board = *root;
    helper_root_moves = *root_moves;
    helper_root_legal_count = search_state.root_legal_count;  // the main thread's, set by the driver
    helpers_stop.store(false, std::memory_order_relaxed);
    main_depth_done.store(0, std::memory_order_relaxed);
    helper_depth_done.store(0, std::memory_order_relaxed);
    main_overtaken = false;
    for (auto& slot : root_busy) slot.store(0, std::memory_order_relaxed);
    root_sharing = true;
    for (int k = 0; k < wanted; k++) {
        HelperSlot* slot = &helpers[k];
        slot->nodes.store(0, std::memory_order_relaxed);
        slot->tablebase_hits.store(0, std::memory_order_relaxed);
        if (!platform_thread_start(&slot->thread, helper_main, slot, HELPER_STACK_BYTES)) break;
        helpers_running++;
    }
    helpers_counted = helpers_running;
    if (helpers_running > 0) {
        SearchProgress& p = search_progress;  // the main thread's
        p.poll_interval = THREADED_MAIN_POLL_INTERVAL;
        if (p.poll_countdown > THREADED_MAIN_POLL_INTERVAL) p.poll_countdown = THREADED_MAIN_POLL_INTERVAL;
    }
    if (helpers_running < wanted)
        send_line("info string %d of %d threads started", helpers_running + 1, threads);
    return helpers_running + 1;
}

void search_helpers_depth_done(int depth) { main_depth_done.store(depth, std::memory_order_relaxed); }

void search_helpers_stop() {
    helpers_stop.store(true, std::memory_order_relaxed);
    for (int k = 0; k < helpers_running; k++) platform_thread_join(&helpers[k].thread);
    helpers_running = 0;
    root_sharing = false;
}

bool search_root_move_busy(Move move, int depth) {
    return root_sharing && root_busy_slot(move, depth).load(std::memory_order_relaxed) > 0;
}

void search_root_move_enter(Move move, int depth) {
    if (root_sharing) root_busy_slot(move, depth).fetch_add(1, std::memory_order_relaxed);
}

void search_root_move_leave(Move move, int depth) {
    if (root_sharing) root_busy_slot(move, depth).fetch_sub(1, std::memory_order_relaxed);
}

int64_t search_helpers_tablebase_hits() {
    int64_t total = 0;
    for (int k = 0; k < helpers_counted; k++) total += helpers[k].tablebase_hits.load(std::memory_order_relaxed);
    return total;
}

int search_threads_counted() { return helpers_counted + 1; }

int64_t search_nodes_total() {
    int64_t total = search_progress.nodes;
    for (int k = 0; k < helpers_counted; k++) total += helpers[k].nodes.load(std::memory_order_relaxed);
    return total;
}
