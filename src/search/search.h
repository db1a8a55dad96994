// Search: driver, root search, full-width and quiescence search, move ordering,
// transposition table and search settings.
#pragma once
#include <cstdint>
#include "board/board.h"

// ---------------------------------------------------------------------------
// Scores
// ---------------------------------------------------------------------------
// Centipawns for the side to move. Mated at ply p scores p - MATE_VALUE.
constexpr int MATE_VALUE = 30000;
constexpr int MATE_BOUND = 29744;   // beyond this in absolute value: a mate score
constexpr int SCORE_NONE = -32767;  // a node without a score yet
constexpr int MAX_PLY = 256;        // rows of the per-ply tables; the search stops at ply 255
constexpr int MULTIPV_MAX = 10;

// Thrown by search_poll to abandon a running search; caught by search_start.
// Search frames hold nothing that needs destroying, so unwinding is all it takes.
struct SearchAbandon {};

// ---------------------------------------------------------------------------
// Transposition table (tt.cpp)
// ---------------------------------------------------------------------------
struct TransEntry {
    uint32_t lock;        // high half of the key; 0 when empty
    uint16_t move;        // best or refuting move, 0 if none
    int8_t depth;         // greatest depth written here; -128 empty, -127 PV store
    uint8_t generation;   // table generation of the last hit or write
    int8_t move_draft;    // depth of move; -128 none, -127 PV store
    int8_t lower_depth;   // -128: no lower bound
    int8_t upper_depth;   // -128: no upper bound
    uint8_t padding;
    int16_t lower_value;  // -30000 none
    int16_t upper_value;  // 30000 none
};
static_assert(sizeof(TransEntry) == 16, "a transposition entry is 16 bytes on every build");

struct TransTable {
    TransEntry* entries;
    uint32_t entry_count;   // 2^k + 3: the last cluster stays inside the array
    uint32_t index_mask;    // 2^k - 1
    int generation;         // 0..15
    int generation_age[16]; // age of an entry stamped with generation d
    int used;               // entries taken or refreshed in this generation
    // Probe and store figures: counted for a developer's look in a debugger or a tool; the
    // engine itself reads none of them (the cost is a few additions per node).
    uint64_t read_count;
    uint64_t read_hits;
    uint64_t write_count;
    uint64_t write_hits;
    uint64_t write_collisions;
};

extern TransTable trans_table;
// Set by the driver for tiny endings: every write overwrites without depth tests.
extern bool tt_always_replace;

// Entry count and index mask for a "Hash" size in megabytes (below 4 counts as 16).
void tt_size_for(int hash_mb, uint32_t* entry_count, uint32_t* index_mask);
void tt_init(TransTable* table = &trans_table);
// What a resize asked for ("Hash", below 4 taken as 16) and the megabytes of table it holds
// now (0: none); reduced when that is less than the asked size gives.
struct TableSize {
    int asked_mb;
    int held_mb;
    bool reduced;
};
// Reads "Hash" and allocates the table at that size, emptied. When memory does not allow it,
// the largest of its half, quarter, ... down to 4 MB that can be had; when none can be, the
// table held stays as it is. The new table is allocated before the old one is released.
TableSize tt_resize(TransTable* table = &trans_table);
void tt_free(TransTable* table = &trans_table);
void tt_clear(TransTable* table = &trans_table);
void tt_set_generation(TransTable* table, int generation);
void tt_next_generation(TransTable* table = &trans_table);
double tt_hashfull(const TransTable* table = &trans_table);

// The entry of the board's position, or nullptr. A hit writes the table's current generation
// into the entry (so that it survives replacement) and counts in the table's read figures.
const TransEntry* tt_probe(const Board* board);
// Starts loading the board's cluster into the cache, for a probe soon after; touches nothing.
// A cluster starts at any entry: its four entries may span two cache lines.
inline void tt_prefetch(const Board* board) {
    if (trans_table.entries == nullptr) return;
    const TransEntry* cluster = trans_table.entries + (uint32_t(board->key) & trans_table.index_mask);
    __builtin_prefetch(cluster);
    __builtin_prefetch(cluster + 3);
}
// The move of an entry. Other threads may be rewriting the entry meanwhile: the move can
// belong to another position, and every user tests it for pseudo-legality first.
inline Move tt_entry_move(const TransEntry* entry) { return Move(entry->move); }
Move tt_probe_move(const Board* board);
// Usable bounds of an entry for a node of this depth and ply (-30000/30000 if not).
void tt_bounds(const TransEntry* entry, int depth, int ply, int* lower, int* upper);
// lower/upper already converted by score_to_tt, or -30000/30000 for none. Takes or refreshes an
// entry of the position's cluster, raising trans_table.used for a new one.
void tt_store(const Board* board, Move move, int depth, int lower, int upper);
// Writes each move of a 0-terminated line as the table move of its position.
void tt_store_pv(Board* board, const Move* pv);

inline int score_to_tt(int score, int ply) {
    if (score < -MATE_BOUND) return score - ply;
    if (score > MATE_BOUND) return score + ply;
    return score;
}
inline int score_from_tt(int score, int ply) {
    if (score < -MATE_BOUND) return score + ply;
    if (score > MATE_BOUND) return score - ply;
    return score;
}

// ---------------------------------------------------------------------------
// Move ordering and history (picker.cpp)
// ---------------------------------------------------------------------------
constexpr int HISTORY_SIZE = 768;  // kind12 * 64 + destination index64

// One set per search thread.
extern constinit thread_local Move killers[MAX_PLY][2];
extern constinit thread_local uint16_t history[HISTORY_SIZE];
extern constinit thread_local uint16_t history_hits[HISTORY_SIZE];
extern constinit thread_local uint16_t history_tries[HISTORY_SIZE];
extern constinit thread_local int stage_sequence[256];

// Generation codes in stage_sequence.
enum StageCode : int {
    GEN_EVASIONS = 1,
    GEN_TT_MOVE = 2,
    GEN_CAPTURES = 3,
    GEN_BAD_CAPTURES = 4,
    GEN_KILLERS = 5,
    GEN_QUIET = 6,
    GEN_Q_EVASIONS = 7,
    GEN_Q_CAPTURES = 8,
    GEN_Q_CHECKS = 9,
    GEN_END = 10,
};
// Start indexes into stage_sequence.
constexpr int SEQ_EVASIONS = 0;
constexpr int SEQ_MAIN = 2;
constexpr int SEQ_Q_EVASIONS = 8;
constexpr int SEQ_Q_CHECKS = 10;
constexpr int SEQ_Q_CAPTURES = 13;

// Emission stages of a picker's current list.
enum PickStage : int {
    PICK_EVASIONS = 1,
    PICK_TT_MOVE = 3,
    PICK_GOOD_CAPTURES = 4,
    PICK_BAD_CAPTURES = 5,
    PICK_KILLERS = 6,
    PICK_QUIET = 7,
    PICK_Q_EVASIONS = 8,   // pseudo-legal, filtered when emitted
    PICK_Q_CAPTURES = 9,
    PICK_Q_CHECKS = 10,
};

constexpr int HISTORY_RATIO_FULL = 16384;

struct MovePicker {
    int tt_move;
    int killer1, killer2;
    int killer3, killer4;  // killers of ply - 2 when ply > 2
    int stage_index;       // next index into stage_sequence
    int stage;             // PickStage of the current list
    int position;          // next element of list
    int history_ratio;     // ratio of the move last returned (16384 outside the quiet stage)
    Board* board;
    MoveList list;
    MoveList bad_captures;
};

// Killers, history, hits and tries cleared; stage_sequence rebuilt. Run at each search start.
void ordering_tables_reset();
// Full-width picker: legal evasions at once when in check, else the staged main sequence.
void picker_init(MovePicker* picker, Board* board, const CheckInfo* check_info, int ply, Move tt_move);
// Quiescence picker: evasions when in check, else captures and, with checks, quiet checks.
void picker_init_quiesce(MovePicker* picker, Board* board, bool in_check, bool with_checks);
// Next legal move, or 0 when the node has no more.
Move picker_next(MovePicker* picker);
// Quiescence pickers only, where the stages' tests touch nothing: the next move of the lists
// before its stage's test (0 when the node has no more), and that test. A caller that skips
// a move without testing it sees the other moves as picker_next returns them.
Move picker_next_candidate(MovePicker* picker);
bool picker_candidate_passes(MovePicker* picker, Move move);

void moves_score(MoveList* list, const Board* board, int ply, Move tt_move);
void movelist_sort(MoveList* list);
bool capture_not_losing(Move move, const Board* board);
// MVV/LVA order of a capture, promotion or en passant.
inline int capture_order_value(Move move, const Board* board) {
    Move m = Move(move);
    int kind = move_kind(m);
    if (kind == MOVE_EN_PASSANT) return 5;
    int victim = board->squares[move_to_square(m)];
    if (victim != EMPTY) return capture_value(piece_type6[victim], piece_type6[board->squares[move_from_square(m)]]);
    if (kind == MOVE_PROMOTION) return promotion_value(piece_type6[move_promotion_piece(m)]);
    return 0;
}
void history_add_try(Move move, const Board* board);
// End of a node with best move best_move at depth: killers and history.
void history_update(const Board* board, Move best_move, int depth, int ply, bool fail_high,
                    const Move* searched, int searched_count);
int history_index(Move move, const Board* board);
inline int history_ratio_of(int index) {
    return history_hits[index] * HISTORY_RATIO_FULL / history_tries[index];
}

// ---------------------------------------------------------------------------
// Search settings (settings.cpp)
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
// Limits, clocks and per-search state (driver side: driver, root, go, poll, reports)
// The globals of this section (search_limits, search_timer, search_progress,
// search_state, ply_info) are defined in settings.cpp next to search_reset.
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
extern SearchLimits search_limits;

struct Timer {
    double wall_started;
    double cpu_started;
    double wall_banked;
    double cpu_banked;
    bool is_running;
};
extern Timer search_timer;

struct SearchProgress {
    int64_t nodes;
    int max_ply;
    double elapsed;           // seconds, never negative
    double speed;             // nodes per second
    double cpu_load;          // 0.0 .. 1.0
    double last_report_time;  // elapsed at the last periodic progress line
    bool abort_allowed;       // the search may be abandoned now
    bool stop_requested;      // "stop" arrived during the search
    int poll_countdown;       // nodes left until the next search_poll
    int poll_interval;        // 10000
};
// Per search thread: each thread counts its own nodes.
extern constinit thread_local SearchProgress search_progress;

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

struct SearchState {
    int multipv_index;
    int extension_ply_limit;  // 10 * iteration depth: no extension at or beyond this ply
    MoveList root_moves;
    MultiPvSlot pv_slots[MULTIPV_MAX];
    MultiPvLine pv_lines[MULTIPV_MAX];
    int previous_score;
    bool score_dropped;
    bool score_dropped_before;
    bool best_changed;        // kept up to date, read by no rule: a hook for time management
    bool easy_move;
    bool time_is_up;
    bool line_completed;      // a root line has been searched in this search
    int root_depth;
    int root_move;
    int root_move_index;
    int root_move_count;      // written for reports and tools; no rule reads it
    int root_legal_count;     // legal moves of the root position, whatever "searchmoves" keeps
    Board board;  // the driver's working copy of the game board
};
extern constinit thread_local SearchState search_state;  // per search thread

struct PlyInfo {
    int current_move;
    int best_move;
    uint8_t reduced;
};
extern constinit thread_local PlyInfo ply_info[MAX_PLY];  // per search thread

inline void ply_info_clear(int ply) { ply_info[ply] = PlyInfo{}; }

// ---------------------------------------------------------------------------
// Parallel search (threads.cpp): helper threads on the same root, one shared table
// ---------------------------------------------------------------------------
constexpr int THREADS_MAX = 256;
// 0 on the main thread (and outside searches), 1 .. THREADS_MAX - 1 on the helpers.
extern constinit thread_local int search_thread_index;

// Starts threads - 1 helpers (clamped to 1 .. THREADS_MAX) on the root position and its
// ordered moves; returns the number of threads now searching, the main thread included.
// Helper caches are made or freed here, before any helper runs.
int search_helpers_start(int threads, const Board* root, const MoveList* root_moves);
// Tells every helper to stop and waits for each; their nodes stay counted.
void search_helpers_stop();
// The main thread has completed this depth: helpers go on from the next one.
void search_helpers_depth_done(int depth);
// A helper's poll: publishes its node count, throws SearchAbandon once told to stop.
void search_helper_poll();
// The main thread's poll: true (and remembered) when a helper has completed this depth
// (2 or more) or a deeper one; the main thread then leaves its own iteration.
bool search_helpers_overtake(int depth);
// Whether the last abandon of the main thread's iteration was such an overtaking; clears it.
bool search_helpers_overtaken();
// The deepest line a helper has completed in this search, copied; returns its depth.
int search_helpers_take_result(MultiPvSlot* slot, int* seldepth);
// Root moves being searched by some thread, for threads that search the same depth: a
// thread that finds a later root move busy leaves it to the end of its list, so that the
// threads spread over different moves. Off (never busy) with one thread.
bool search_root_move_busy(Move move, int depth);
void search_root_move_enter(Move move, int depth);
void search_root_move_leave(Move move, int depth);
// Tablebase hits of this search's helpers, as last published by them.
int64_t search_helpers_tablebase_hits();
// Nodes of this search over all threads (the main thread's own until helpers report).
int64_t search_nodes_total();
// Threads whose nodes count in this search, the main thread included.
int search_threads_counted();

// ---------------------------------------------------------------------------
// Playing levels (strength.cpp): "UCI_LimitStrength" and "UCI_Elo"
// ---------------------------------------------------------------------------
// A level plays with a node budget per move, then picks at random among the best root
// lines, the more loosely the lower the rating; it never moves before its pace time.
struct StrengthPlan {
    bool active;          // this search plays at a level (never for analysis)
    int elo;              // "UCI_Elo", clamped
    int64_t node_budget;  // nodes searched before the move is chosen
    int lines;            // root lines searched for the choice
    int temperature;      // centipawns: how far a worse line's chance falls off
    int margin;           // centipawns: lines further below the best are never chosen
    double pace_time;     // seconds: the move is not sent before this (0: at once)
};
extern StrengthPlan strength_plan;

// Fills strength_plan from the options and search_limits (already filled for this go);
// analysis searches are left at full strength. Sets the poll interval to fit the budget.
void strength_plan_fill(bool analysis);
// Before the first iteration: forgets the lines of earlier searches.
void strength_search_begin();
inline bool strength_budget_spent() {
    return strength_plan.active && search_nodes_total() >= strength_plan.node_budget;  // all threads
}
// After the search: puts the chosen line into pv_slots[0].
void strength_choose();
// Waits, answering commands, until the pace time has passed, "stop" arrives, or, while
// pondering, "ponderhit" and then the pace time.
void strength_pace();
// The choice itself: index into values[0..count) (scores, best first or not), given a
// random number in [0, 1).
int strength_pick(const int* values, int count, int temperature, int margin, double random);

// Resets limits, flags and counters before each search (settings.cpp).
void search_reset();

// Driver (driver side).
// Searches `game` (not changed; it must stay alive and unchanged during the search) under
// search_limits, leaving the result in search_state.pv_slots; reports lines as it goes.
// The root moves are those of search_limits.root_filter when it lists any.
void search_start(const Board* game);
int search_aspiration(MoveList* root_moves, Board* board, int depth, bool first_iteration);
void root_moves_order(MoveList* root_moves, Board* board);
int search_root(MoveList* root_moves, Board* board, int alpha, int beta, int depth,
                bool first_iteration);
void pv_report();

// Clocks, polling and reports (poll.cpp, reports.cpp).
void stopwatch_reset(Timer* timer);
void stopwatch_start(Timer* timer);
double stopwatch_wall(const Timer* timer);
double stopwatch_cpu(const Timer* timer);
void progress_update();
// Refreshes the clocks, writes the periodic progress lines, runs search_input_handler while
// input waits, sets time_is_up at the limits, and throws SearchAbandon when the search must end.
// Under a node limit it shortens poll_countdown so that the next poll falls on the limit.
void search_poll();
// Under a node limit: brings the next poll forward to fall on the count, each of `threads`
// threads taking its share of the `nodes_left` (at least one node).
void node_limit_countdown(int64_t nodes_left, int threads);
// What search_poll runs for each waiting input line: the shell installs its command handler
// (which may set stop_requested or change options); while none is installed, input waits.
extern void (*search_input_handler)();
void report_progress();
void report_hashfull(const TransTable* table);
void report_final();

// ---------------------------------------------------------------------------
// Full-width search (node.cpp), quiescence (quiesce.cpp), move plan (plan.cpp)
// ---------------------------------------------------------------------------
enum NodeType : int { NODE_PV = 0, NODE_CUT = 1, NODE_ALL = -1 };

// Principal variation: m followed by the child's line, 0-terminated, within MAX_PLY entries.
inline void pv_join(Move* pv, Move move, const Move* child) {
    pv[0] = move;
    int i = 0;
    while (i < MAX_PLY - 2 && child[i] != 0) {
        pv[i + 1] = child[i];
        i++;
    }
    pv[i + 1] = 0;
}

// Every score a search returns lies between being mated now and mating now.
constexpr bool score_in_bounds(int v) { return v >= -MATE_VALUE && v <= MATE_VALUE; }

// Fifty-move rule and repetition (one repetition is enough) for a search node.
inline bool search_draw_by_rule(const Board* board) {
    int fifty = board->fifty;
    if (fifty >= 101) return true;
    if (fifty == 100 && !board_is_mated(board)) return true;
    if (fifty >= 4) {
        int count = board->history_count;
        int limit = fifty < count ? fifty : count;
        const uint64_t* keys = board->key_history;
        for (int d = 4; d <= limit; d += 2)
            if (keys[count - d] == board->key) return true;
    }
    return false;
}

// Mate-distance bounds: no score can beat mating at this ply or being mated here.
// Narrows alpha and beta; returns true with the node's value in `cut` when the window closes.
inline bool search_mate_distance_cut(const Board* board, int& alpha, int& beta, int ply, int& cut) {
    // Not mated here, the side to move is mated two plies on at the soonest; it mates one ply on
    // at the soonest.
    const int mated_soonest = ply + 2 - MATE_VALUE;
    const int mates_soonest = MATE_VALUE - 1 - ply;
    if (alpha < mated_soonest) {
        if (board_is_mated(board)) {
            if (alpha < ply - MATE_VALUE) alpha = ply - MATE_VALUE;
        } else {
            alpha = mated_soonest;
        }
        if (alpha >= beta) {
            cut = alpha;
            return true;
        }
    }
    if (beta > mates_soonest) {
        beta = mates_soonest;
        if (alpha >= beta) {
            cut = beta;
            return true;
        }
    }
    return false;
}

// Counts a node (nodes, max_ply) and polls every poll_interval nodes: search_poll may then
// read and act on input, write progress lines, and abandon the search by throwing SearchAbandon.
inline void search_count_node(int ply) {
    SearchProgress& p = search_progress;
    p.nodes += 1;
    if (ply > p.max_ply) p.max_ply = ply;
    if (--p.poll_countdown <= 0) {
        p.poll_countdown += p.poll_interval;
        if (search_thread_index == 0)
            search_poll();
        else
            search_helper_poll();
    }
}

// Full-width search of the node: its score for the side to move, the line in pv. Counts and
// polls (search_count_node), reads and writes the table, killers, history and ply_info[ply..];
// the board is as before when it returns (also when SearchAbandon leaves it: the driver then
// copies the game board afresh).
// in_check: whether the side to move is in check, when the caller knows it (the move played
// gave check or not: move_gives_check), else CHECK_UNKNOWN and the node finds out itself.
constexpr int CHECK_UNKNOWN = -1;
int search_node(Board* board, int alpha, int beta, int depth, int ply, Move* pv, int node_type,
                int in_check = CHECK_UNKNOWN);
// Null-move verification: a plain search of the node, with the checks its caller found.
int search_verify(Board* board, const CheckInfo* checks, int alpha, int beta, int depth, int ply, Move* pv,
                  Move tt_move, int* best_move);
bool side_is_endgame(const Board* board);

// Captures (and quiet checks while depth >= quiesce_check_floor, evasions in check) from a
// stand-pat score; counts and polls as search_node does, writes no table entry. in_check as
// for search_node.
int search_quiesce(Board* board, int alpha, int beta, int depth, int ply, Move* pv, int in_check = CHECK_UNKNOWN);
bool lone_king_stalemated(const Board* board, int side);

// What a full-width node hands to move_plan for each move.
struct NodeContext {
    Board* board;
    int depth;
    int ply;
    int node_type;
    bool in_check;
    bool single_reply;
    int alpha;
    int searched;       // moves already searched at the node
    int history_ratio;  // of the move being planned
    int eval_cache;     // static eval for pruning; 30000 until computed
    int best;
    Move* pv;
};

// False: skip the move (pruned). Otherwise new_depth and reduced are set. Side effects on the
// node: may fill node->eval_cache with a static evaluation (plus a futility margin), and a
// futility prune raises node->best to that estimate and empties node->pv.
bool move_plan(NodeContext* node, Move move, int* new_depth, bool* reduced);
bool move_gives_check(Board* board, Move move);

// ---------------------------------------------------------------------------
// Tablebases in the search (tablebase.cpp; the probes themselves are eval/syzygy.h)
// ---------------------------------------------------------------------------
// Tablebase wins score TB_WIN_SCORE - ply, losses the negation: above any evaluation a real
// position reaches, below the mate scores.
constexpr int TB_WIN_SCORE = 20000;
constexpr int TB_WIN_BOUND = TB_WIN_SCORE - MAX_PLY;  // beyond this: a tablebase win or loss

struct TablebaseSettings {
    int probe_men;    // probe nodes with at most this many men; 0: no probes
    int probe_depth;  // ... and at least this remaining depth
    bool rule50;      // cursed wins and blessed losses are draws
};
extern TablebaseSettings tablebase_settings;
// Probes answered in this search by this thread (helpers count their own; the reports sum them).
extern constinit thread_local int64_t tablebase_hits;

// Reads the Syzygy options and clears the hit count (each search start).
void tablebase_settings_read();
// A node the search may probe: few men, halfmove clock 0, no castling, enough depth left.
inline bool tablebase_node_probed(const Board* board, int depth) {
    const TablebaseSettings& t = tablebase_settings;
    return t.probe_men != 0 && board->fifty == 0 && board->castle_rights == 0 && depth >= t.probe_depth &&
           bit_count(board->occupied) <= t.probe_men;
}
// The search score of a probe's win/draw/loss at this ply.
int tablebase_score(int wdl, int ply);
// Root in the tables: keeps only the moves with the best result (by distance to zero under
// the fifty-move rule as "Syzygy50MoveRule" says) and ranks them by that distance.
void tablebase_root_filter(MoveList* root_moves, const Board* board);
// The value of a root move the search scored: a mate the search found stands; any other
// score of a won or lost move gives way to the move's rank by distance to zero.
int tablebase_root_value(Move move, int search_score);
// The score to report for a root move: its tablebase score when the root was filtered and
// the search found no mate, else the search's own.
int tablebase_score_shown(int move, int search_score);
// " tbhits <n>" while tables are loaded, else "" (for the info lines).
const char* tablebase_hits_text();
