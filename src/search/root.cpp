// Root search of one MultiPV line at one depth, and the "info multipv" report.
#include <cstdlib>
#include <cstring>

#include "search/search.h"
#include "search/wdl.h"
#include "base/base.h"

// A line whose score falls this far below the previous iteration's asks for more time.
constexpr int SCORE_DROP_MARGIN = 50;
// "info currmove" lines only once the search has run this long (seconds).
constexpr double CURRMOVE_AFTER = 1.0;

static void send_currmove(Move move, int number) {
    char text[8];
    move_format(Move(move), text, sizeof text);
    send_line("info currmove %s currmovenumber %d", text, number);
}

static bool is_earlier_line_best(const SearchWorker& st, Move move) {
    for (int k = 0; k < st.multipv_index; k++)
        if (st.pv_slots[k].best_move == move) return true;
    return false;
}

namespace {
// Marks a root move busy while this thread searches it, also when the search is abandoned.
struct RootMoveBusy {
    Move move;
    int depth;
    RootMoveBusy(Move m, int d) : move(m), depth(d) { search_root_move_enter(m, d); }
    ~RootMoveBusy() { search_root_move_leave(move, depth); }
};
}  // namespace

int search_root(SearchWorker* w, MoveList* root_moves, Board* board, int alpha, int beta, int depth,
                bool first_iteration) {
    SearchWorker& st = *w;
    CORVANE_ASSERT(board == &st.board);  // the nodes below search the worker's board
    const SearchProgress& progress = search_progress;
    // Only the main thread talks to the interface; helpers search silently.
    const bool reports = st.index == 0;

    st.nodes += 1;
    ply_info_clear(w, 0);
    // The root counts but polls only to end a node-limited search on its exact count.
    if (--st.poll_countdown <= 0 && search_limits.node_bounded) {
        st.poll_countdown += st.poll_interval;
        st.poll(w);
    }

    if (st.multipv_index == 0)
        for (int i = 0; i < root_moves->count; i++) root_moves->values[i] = SCORE_NONE;

    int best = SCORE_NONE;
    int fail_low_value = alpha;

    CheckInfo check_info;
    bool in_check = board_checkers(board, &check_info) != 0;
    // The root is a PV node for the extension rules: nothing is pruned or reduced there.
    NodeContext node{w, depth, 0, NODE_PV, in_check, in_check && st.root_legal_count == 1,
                     alpha, 0, HISTORY_RATIO_FULL, MATE_VALUE, best, nullptr};

    Move child_pv[MAX_PLY];
    // With several threads, a move after the first that another thread is searching at this
    // depth goes to the end: by then its result is often in the table.
    int deferred[MAX_MOVES];
    int deferred_count = 0;
    const int listed = root_moves->count;
    for (int k = 0; k < listed + deferred_count; k++) {
        const bool deferring = k < listed;
        const int i = deferring ? k : deferred[k - listed];
        int m = root_moves->moves[i];
        if (deferring && st.multipv_index > 0 && is_earlier_line_best(st, m)) continue;
        if (deferring && best != SCORE_NONE && !first_iteration && search_root_move_busy(Move(m), depth)) {
            deferred[deferred_count++] = i;
            continue;
        }
        RootMoveBusy busy(Move(m), depth);

        st.root_depth = depth;
        st.root_move_count = root_moves->count;  // deliberate: for reports, read by no rule
        st.root_move = m;
        st.root_move_index = i;
        st.ply_info[0].current_move = m;

        if (reports) {
            progress_update();
            if (progress.elapsed >= CURRMOVE_AFTER) send_currmove(m, i + 1);
        }

        int new_depth = depth - 1;
        bool reduced = false;
        node.alpha = alpha;
        node.searched = i;
        if (!move_plan(&node, m, &new_depth, &reduced)) new_depth = depth - 1;

        MoveUndo undo;
        make_move(board, Move(m), &undo);
        child_pv[0] = 0;
        int v;
        if (first_iteration || best == SCORE_NONE) {
            v = -search_node(w, -beta, -alpha, new_depth, 1, child_pv, NODE_PV);
            if (v <= alpha) {
                v = -search_node(w, -beta, MATE_VALUE, new_depth, 1, child_pv, NODE_PV);
                fail_low_value = -MATE_VALUE;
            } else if (v >= beta) {
                v = -search_node(w, -MATE_VALUE, -alpha, new_depth, 1, child_pv, NODE_PV);
            }
        } else {
            v = -search_node(w, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT);
            if (v > alpha) {
                st.best_changed = true;  // deliberate: recorded, read by no rule yet
                if (reports) {
                    search_control.easy_move = false;
                    search_control.time_is_up = false;
                    progress_update();
                    if (progress.elapsed >= CURRMOVE_AFTER) send_currmove(m, i + 1);
                }
                v = -search_node(w, -beta, -alpha, new_depth, 1, child_pv, NODE_PV);
            }
        }
        unmake_move(board, Move(m), &undo);
        v = tablebase_root_value(Move(m), v);
        CORVANE_ASSERT(score_in_bounds(v));

        root_moves->values[i] = int16_t(v > alpha ? (v < beta ? v : beta) : fail_low_value);

        if (v > best) {
            if (best == SCORE_NONE || v > alpha) {
                st.ply_info[0].best_move = m;
                MultiPvSlot& slot = st.pv_slots[st.multipv_index];
                slot.best_move = m;
                slot.score = v;
                slot.bound = v >= beta ? 2 : (v <= alpha ? 1 : 3);
                slot.depth = depth;
                pv_join(slot.pv, Move(m), child_pv);
                if (reports) pv_report(w);
            }
            best = v;
            if (v > alpha) {
                if (!first_iteration) alpha = v;
                if (v >= beta) break;
            }
        }
    }

    movelist_sort(root_moves);
    if (fail_low_value < best && best < beta) tt_store_pv(board, st.pv_slots[st.multipv_index].pv);
    return best;
}

// Principal variation as text: moves separated by one blank, cut where the buffer ends.
static void pv_text(const Move* pv, char* text, int size) {
    int length = 0;
    text[0] = '\0';
    for (int n = 0; n < MAX_PLY && pv[n] != 0; n++) {
        int start = length;
        if (length > 0) {
            if (length + 1 >= size) break;
            text[length++] = ' ';
        }
        if (!move_format(pv[n], text + length, size - length)) {
            text[start] = '\0';
            break;
        }
        length += int(strlen(text + length));
    }
}

static int mate_moves(int score) {
    if (score < -MATE_BOUND) return -((score + MATE_VALUE) / 2);
    if (score > MATE_BOUND) return (MATE_VALUE + 1 - score) / 2;
    return 0;
}

static void send_pv_line(int number, const MultiPvLine& r, int bound) {
    const char* bound_word = bound == 2 ? " lowerbound" : (bound == 1 ? " upperbound" : "");
    char wdl_buffer[40];
    const char* wdl = wdl_text(wdl_buffer, sizeof wdl_buffer, r.score, r.mate, &search_main.board);
    if (r.mate == 0)
        send_line("info multipv %d depth %d seldepth %d score cp %d%s%s time %.0f nodes %" PRId64 "%s pv %s",
                  number, r.depth, r.seldepth, r.score, bound_word, wdl, r.time, r.nodes, tablebase_hits_text(),
                  r.text);
    else
        send_line("info multipv %d depth %d seldepth %d score mate %d%s%s time %.0f nodes %" PRId64
                  "%s pv %s",
                  number, r.depth, r.seldepth, r.mate, bound_word, wdl, r.time, r.nodes, tablebase_hits_text(),
                  r.text);
}

void pv_report(SearchWorker* w) {
    progress_update();
    SearchWorker& st = *w;
    SearchControl& control = search_control;
    const MultiPvSlot& slot = st.pv_slots[st.multipv_index];
    int s = slot.score;
    int d = slot.depth;

    MultiPvLine r;
    const int shown = tablebase_score_shown(slot.best_move, s);
    r.mate = mate_moves(shown);
    r.depth = d;
    r.seldepth = st.max_ply;
    r.score = shown;
    r.time = control.progress.elapsed * 1000.0;
    r.nodes = search_nodes_total();
    pv_text(slot.pv, r.text, int(sizeof r.text));

    // Lines are kept in descending score order of what has been reported so far.
    int index = st.multipv_index;
    if (index == 0) {
        control.pv_lines[0] = r;
    } else {
        int k = 0;
        while (k < index && control.pv_lines[k].score >= shown) k++;
        if (k < index) memmove(&control.pv_lines[k + 1], &control.pv_lines[k], sizeof(MultiPvLine) * (index - k));
        control.pv_lines[k] = r;
    }

    int last = search_limits.multipv_last;
    if (d > 1 || (d == 1 && index == last)) {
        // A tablebase score is exact whatever window the search used.
        const int bound = shown != s ? 3 : slot.bound;
        for (int k = 0; k <= last; k++) send_pv_line(k + 1, control.pv_lines[k], bound);
    }

    if (d > 1) {
        if (s <= st.previous_score - SCORE_DROP_MARGIN) {
            st.score_dropped = true;
            control.easy_move = false;
            control.time_is_up = false;
        } else {
            st.score_dropped = false;
        }
    }
}
