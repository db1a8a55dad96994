// The records of a search: the settings read from the options, the limits of a "go", the
// search-wide record only the main thread writes (clock, flags, reports), and one worker
// record per search thread with everything that thread changes as it searches. The threads
// that run the workers: threads.h.
#pragma once
#include <atomic>
#include <cstdint>
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/picker.h"
#include "search/score.h"

// ---------------------------------------------------------------------------
// Search settings (settings.cpp): read from the options before each search
// ---------------------------------------------------------------------------
struct SearchSettings {
    int draw_score;             // "Contempt Factor": every draw, side to move's view
    bool null_enabled;
    bool null_fail_high_only;
    int null_reduction;
    bool verify_enabled;
    bool verify_endgame_only;
    int verify_reduction;
    bool rebel_reductions;
    bool history_pruning;       // governs history reductions
    int history_threshold;      // percent scaled to 0..16384
    bool history_research_on_beta;
    bool futility_pruning;
    int futility_margin;
    int extended_futility_margin;
    int futility_depth;
    bool delta_pruning;
    int delta_margin;
    int quiesce_check_plies;
    int quiesce_check_floor;    // quiet checks while quiescence depth >= this
};
extern SearchSettings search_settings;

void search_settings_read();

// ---------------------------------------------------------------------------
// The search-wide record: written by the main thread (and the shell) only
// ---------------------------------------------------------------------------
struct SearchLimits {
    bool infinite;        // no ending on own time or depth limits (infinite, ponder)
    bool depth_bounded;
    int depth_bound;
    int multipv_last;     // "MultiPV" - 1, lowered to legal root moves - 1; set by the driver
    bool time_bounded;
    double time_target;   // soft limit, seconds
    double time_maximum;  // hard limit, seconds
    bool node_bounded;    // "go nodes": stop once this many nodes are searched (after the first line)
    int64_t node_bound;
    MoveList root_filter; // "go searchmoves": the legal moves the root is held to; count 0 = all
};

struct Timer {
    double wall_started;
    double cpu_started;
    double wall_banked;
    double cpu_banked;
    bool is_running;
};

struct SearchProgress {
    double elapsed;           // seconds, never negative
    double speed;             // nodes per second, all threads
    double cpu_load;          // 0.0 .. 1.0: processor time of the process over wall time and threads
    double last_report_time;  // elapsed at the last periodic progress line
    bool abort_allowed;       // the search may be abandoned now
    bool stop_requested;      // "stop" arrived during the search
};

struct MultiPvSlot {
    int best_move;
    int score;
    int bound;  // 3 exact, 2 lower (>= beta), 1 upper (<= alpha)
    int depth;
    Move pv[MAX_PLY];
};

struct MultiPvLine {
    int mate;
    int depth;
    int seldepth;
    int score;
    double time;  // milliseconds
    int64_t nodes;
    char text[512];
};

struct SearchControl {
    SearchLimits limits;
    Timer timer;
    SearchProgress progress;
    MultiPvLine pv_lines[MULTIPV_MAX];  // the lines as last reported, best first
    bool easy_move;
    bool time_is_up;
};
extern SearchControl search_control;
// Its parts under their own names.
inline SearchLimits& search_limits = search_control.limits;
inline Timer& search_timer = search_control.timer;
inline SearchProgress& search_progress = search_control.progress;

// ---------------------------------------------------------------------------
// One worker per search thread
// ---------------------------------------------------------------------------
struct PlyInfo {
    int current_move;
    int best_move;
    uint8_t reduced;
};

struct SearchWorker;
using SearchPollFunction = void (*)(SearchWorker* worker);
void search_poll(SearchWorker* w);  // poll.h

struct SearchWorker {
    // The working copy of the game board. First, so that the board of a node and its worker
    // share one address: the search reaches both through one register.
    Board board;

    // Counted at every node.
    int64_t nodes = 0;
    int max_ply = 0;
    int poll_countdown = 10000;      // nodes left until the next poll
    int poll_interval = 10000;       // on the main thread at full strength
    SearchPollFunction poll = search_poll;  // search_helper_poll on helpers
    int index = 0;                   // 0: the main thread, which keeps the clock and reports
    int64_t tablebase_hits = 0;      // probes answered in this search
    int tt_fresh = 0;                // table entries new to this generation, not yet added in
    EvalCaches* eval = &eval_caches; // a helper has its own

    // The iteration in progress.
    int multipv_index;
    int extension_ply_limit;    // 10 * iteration depth: no extension at or beyond this ply
    int previous_score;
    bool score_dropped;
    bool score_dropped_before;
    bool best_changed;          // kept up to date, read by no rule: a hook for time management
    bool line_completed;        // a root line has been searched in this search
    int root_depth;
    int root_move;
    int root_move_index;
    int root_move_count;        // written for reports and tools; no rule reads it
    int root_legal_count;       // legal moves of the root position, whatever "searchmoves" keeps
    // Published for the other threads at each poll.
    int64_t nodes_published;
    int64_t tablebase_hits_published;

    OrderingTables ordering;
    PlyInfo ply_info[MAX_PLY];
    MoveList root_moves;
    MultiPvSlot pv_slots[MULTIPV_MAX];

    // The deepest iteration completed in this search (0: none yet), with its line and
    // seldepth: written under `result_lock`, read by the main thread at the end.
    std::atomic<int> completed_depth;
    MultiPvSlot completed;
    int completed_seldepth;
    PlatformMonitor result_lock;
};

// The main thread's worker; tests and tools that call the search functions directly use it too.
extern SearchWorker search_main;

inline void ply_info_clear(SearchWorker* w, int ply) { w->ply_info[ply] = PlyInfo{}; }

// Per search: the counters and the iteration flags emptied (the completed result is emptied
// by whoever starts the worker, before it runs).
void worker_search_reset(SearchWorker* w);

// A worker's completed iteration, for the choice at the end.
void worker_publish_completed(SearchWorker* w, int depth);
