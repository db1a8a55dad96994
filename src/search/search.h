// Search: the driver, the root search, the full-width and quiescence searches, the move
// plan, playing levels and tablebases in the search. Every search function takes the worker
// record of the thread that runs it; the parts have their own headers, included here.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "search/picker.h"
#include "search/poll.h"
#include "search/score.h"
#include "search/tt.h"
#include "search/threads.h"
#include "search/worker.h"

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
// With a level, every count is the main thread's own: levels search on one thread.
inline bool strength_budget_spent() {
    return strength_plan.active && search_nodes_total() >= strength_plan.node_budget;  // all threads
}
// After the search: puts the chosen line into search_main.pv_slots[0].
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
// search_limits, leaving the result in search_main.pv_slots; reports lines as it goes.
// The root moves are those of search_limits.root_filter when it lists any.
void search_start(const Board* game);
// The root search and its window: `board` is the worker's own board.
int search_aspiration(SearchWorker* w, MoveList* root_moves, Board* board, int depth, bool first_iteration);
void root_moves_order(SearchWorker* w, MoveList* root_moves, Board* board);
int search_root(SearchWorker* w, MoveList* root_moves, Board* board, int alpha, int beta, int depth,
                bool first_iteration);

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

// Full-width search of the worker's board: its score for the side to move, the line in pv.
// Counts and polls (search_count_node), reads and writes the table, killers, history and
// ply_info[ply..]; the board is as before when it returns (also when SearchAbandon leaves it: the driver then
// copies the game board afresh).
// in_check: whether the side to move is in check, when the caller knows it (the move played
// gave check or not: move_gives_check), else CHECK_UNKNOWN and the node finds out itself.
constexpr int CHECK_UNKNOWN = -1;
int search_node(SearchWorker* w, int alpha, int beta, int depth, int ply, Move* pv, int node_type,
                int in_check = CHECK_UNKNOWN);
// Null-move verification: a plain search of the node, with the checks its caller found.
int search_verify(SearchWorker* w, const CheckInfo* checks, int alpha, int beta, int depth, int ply, Move* pv,
                  Move tt_move, int* best_move);
bool side_is_endgame(const Board* board);

// Captures (and quiet checks while depth >= quiesce_check_floor, evasions in check) from a
// stand-pat score, on the worker's board; counts and polls as search_node does, writes no table entry. in_check as
// for search_node.
int search_quiesce(SearchWorker* w, int alpha, int beta, int depth, int ply, Move* pv, int in_check = CHECK_UNKNOWN);
bool lone_king_stalemated(const Board* board, int side);

// What a full-width node hands to move_plan for each move.
struct NodeContext {
    SearchWorker* worker;  // its board is the node's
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
// Reads the Syzygy options and clears the main thread's hit count (each search start).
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
