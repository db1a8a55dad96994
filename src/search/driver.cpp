// The search driver: book probe, root move ordering, iterative deepening with an
// aspiration window, MultiPV lines, and the rules that end the search.
#include <cstring>

#include "book/book.h"
#include "search/search.h"
#include "base/base.h"

// Half-width of the aspiration window around the previous iteration's score.
constexpr int ASPIRATION_WINDOW = 40;
// Easy move: after the first iteration the best move leads the second by this much.
constexpr int EASY_MOVE_MARGIN = 150;
// Deepest iteration.
constexpr int MAX_ITERATION_DEPTH = 63;
// A forced or absent move is searched to this depth only.
constexpr int SINGLE_MOVE_DEPTH = 4;

void root_moves_order(SearchWorker* w, MoveList* root_moves, Board* board) {
    // First a fixed order by origin, destination and promotion piece, so that ties
    // below do not depend on the generator's order.
    for (int i = 0; i < root_moves->count; i++) {
        int m = root_moves->moves[i];
        root_moves->values[i] = int16_t(-(4 * (m & MOVE_SQUARES_MASK) + ((m & MOVE_PROMOTION_MASK) >> 12)));
    }
    movelist_sort(root_moves);
    int tt_move = tt_probe_move(board);
    if (root_moves->count >= 2) {
        moves_score(root_moves, &w->ordering, board, 0, tt_move);
        movelist_sort(root_moves);
    }
}

int search_aspiration(SearchWorker* w, MoveList* root_moves, Board* board, int depth, bool first_iteration) {
    // The first iteration has no score of its own yet; the slot may still hold one left
    // by an earlier search with more lines.
    int s = first_iteration ? 0 : w->pv_slots[w->multipv_index].score;
    int alpha = -MATE_VALUE, beta = MATE_VALUE;
    // Several lines need exact scores for each, and a previous score of 0 says nothing.
    if (search_limits.multipv_last <= 0 && s != 0) {
        alpha = s - ASPIRATION_WINDOW;
        beta = s + ASPIRATION_WINDOW;
    }
    return search_root(w, root_moves, board, alpha, beta, depth, first_iteration);
}

static bool root_moves_hold(const MoveList* list, Move move) {
    for (int i = 0; i < list->count; i++)
        if (list->moves[i] == move) return true;
    return false;
}

// Rules applied after every completed line; true when the search ends here.
static bool search_should_stop(SearchWorker* w, int depth, bool last_line) {
    SearchControl& control = search_control;
    const SearchLimits& limits = search_limits;
    const SearchProgress& progress = search_progress;

    if (limits.depth_bounded && last_line && depth >= limits.depth_bound) control.time_is_up = true;
    if (limits.time_bounded) {
        double t = progress.elapsed;
        if (2.0 * t >= limits.time_target && !w->score_dropped_before) control.time_is_up = true;
        if (t >= 0.2 * limits.time_target && control.easy_move) control.time_is_up = true;
    }
    if (progress.stop_requested || strength_budget_spent() || search_helpers_stopping()) return true;
    if (limits.node_bounded && search_nodes_total() >= limits.node_bound && !limits.infinite) return true;
    return control.time_is_up && !limits.infinite;
}

// The position being searched, owned by the caller of search_start.
static const Board* search_game;

// A helper has completed an iteration at least as deep as the one the main thread left:
// its line becomes the result of that depth, its best move goes first at the root.
static int take_helper_line(SearchWorker* w) {
    SearchWorker& st = *w;
    int seldepth = 0;
    MultiPvSlot& slot = st.pv_slots[0];
    int depth = search_helpers_take_result(&slot, &seldepth);
    if (seldepth > st.max_ply) st.max_ply = seldepth;
    MoveList& list = st.root_moves;
    for (int i = 1; i < list.count; i++)
        if (list.moves[i] == slot.best_move) {
            Move m = list.moves[i];
            for (int k = i; k > 0; k--) list.moves[k] = list.moves[k - 1];
            list.moves[0] = m;
            break;
        }
    pv_report(w);
    return depth;
}

// After a threaded search with one line: a helper's completed iteration replaces the main
// thread's line when it is deeper than what the main thread completed and at least as deep
// as the line it holds, or as deep with a better exact score. It is reported, so that the
// move played is the first move of the last line sent.
static void choose_final_line(SearchWorker* w) {
    if (search_threads_counted() <= 1 || search_limits.multipv_last != 0 || strength_plan.active) return;
    if (w->root_moves.count <= 1) return;
    MultiPvSlot helper;
    int seldepth = 0;
    const int depth = search_helpers_take_result(&helper, &seldepth);
    if (depth == 0 || !root_moves_hold(&w->root_moves, Move(helper.best_move)) || helper.pv[0] != Move(helper.best_move))
        return;
    const MultiPvSlot& own = w->pv_slots[0];
    const int own_done = w->completed_depth.load(std::memory_order_relaxed);
    const bool deeper = depth > own_done && depth >= own.depth;
    const bool better = depth == own_done && own.depth == own_done && helper.bound == 3 && helper.score > own.score;
    if (!deeper && !better) return;
    if (helper.best_move == own.best_move && depth == own.depth) return;  // the same line told again
    w->pv_slots[0] = helper;
    if (seldepth > w->max_ply) w->max_ply = seldepth;
    w->multipv_index = 0;
    pv_report(w);
}

static void iterate(SearchWorker* w) {
    SearchWorker& st = *w;
    SearchLimits& limits = search_limits;
    SearchProgress& progress = search_progress;

    for (int depth = 1; depth <= MAX_ITERATION_DEPTH; depth++) {
        st.multipv_index = 0;
        for (int line = 0; line <= limits.multipv_last; line++) {
            st.multipv_index = line;
            bool last_line = line == limits.multipv_last;
            if (line == 0) send_line("info depth %d", depth);
            st.extension_ply_limit = 10 * depth;
            st.score_dropped = false;
            st.best_changed = false;
            st.board = *search_game;
            bool overtaken = false;
            try {
                search_aspiration(w, &st.root_moves, &st.board, depth, depth <= 1);
            } catch (const SearchAbandon&) {
                if (!search_helpers_overtaken()) throw;
                overtaken = true;
            }
            if (overtaken) depth = take_helper_line(w);
            progress_update();
            if (last_line)
                send_line("info depth %d seldepth %d time %.0f nodes %" PRId64 " nps %.0f%s", depth,
                          st.max_ply, progress.elapsed * 1000.0, search_nodes_total(), progress.speed,
                          tablebase_hits_text());
            if (last_line) {
                search_helpers_depth_done(depth);
                st.completed_depth.store(depth, std::memory_order_relaxed);
            }
            progress.abort_allowed = true;
            st.line_completed = true;
            if (depth == 1) {
                const MoveList& list = st.root_moves;
                if (list.count >= 2 && list.values[0] >= list.values[1] + EASY_MOVE_MARGIN)
                    search_control.easy_move = true;
            } else {
                st.score_dropped_before = st.score_dropped;
                st.score_dropped = false;
            }
            st.previous_score = st.pv_slots[line].score;
            if (search_should_stop(w, depth, last_line)) return;
        }
    }
}

void search_start(const Board* game) {
    search_game = game;
    SearchWorker& st = search_main;
    SearchLimits& limits = search_limits;

    memset(search_control.pv_lines, 0, sizeof search_control.pv_lines);
    // The pool follows the option; a playing level is calibrated on one thread, and more
    // would spend its budget differently.
    if (search_pool_size() != option_int("Threads")) search_pool_resize(option_int("Threads"));
    const int threads = strength_plan.active ? 1 : option_int("Threads");
    int lines = option_int("MultiPV");
    if (lines < 1) lines = 1;
    if (lines > MULTIPV_MAX) lines = MULTIPV_MAX;
    if (strength_plan.active && lines < strength_plan.lines) lines = strength_plan.lines;
    limits.multipv_last = lines - 1;
    st.multipv_index = 0;

    // The legal moves are taken before the book is asked: the final report decides
    // "no legal move" by their count, also after a book move.
    st.board = *search_game;
    generate_legal(&st.root_moves, &st.board);
    int legal_count = st.root_moves.count;
    st.root_legal_count = legal_count;
    if (limits.root_filter.count > 0) st.root_moves = limits.root_filter;
    tablebase_settings_read();

    // An analysing GUI wants the engine's own judgement of the position, never a book move.
    if (option_bool("OwnBook") && !limits.infinite && !option_bool("UCI_AnalyseMode") && !search_game->chess960) {
        Move m = book_pick_move(search_game);
        if (m != 0 && !root_moves_hold(&st.root_moves, m)) m = 0;  // outside "searchmoves"
        if (m != 0) {
            MultiPvSlot& slot = st.pv_slots[0];
            slot.best_move = m;
            slot.score = 1;
            slot.bound = 3;
            slot.depth = 1;
            slot.pv[0] = m;
            slot.pv[1] = 0;
            pv_report(&st);
            return;
        }
    }

    tablebase_root_filter(&st.root_moves, search_game);
    int n = st.root_moves.count;
    if (n <= limits.multipv_last) limits.multipv_last = n - 1;
    // A move chosen through "searchmoves" is not forced: it is searched to the limits given.
    if (legal_count <= 1) {
        // A forced or absent move needs no deep search.
        limits.depth_bounded = true;
        limits.depth_bound = SINGLE_MOVE_DEPTH;
    }

    try {
        st.board = *search_game;
        stopwatch_reset(&search_timer);
        stopwatch_start(&search_timer);
        tt_next_generation(&trans_table);
        ordering_tables_reset(&st.ordering);
        search_settings_read();
        root_moves_order(&st, &st.root_moves, &st.board);
        strength_search_begin();
        // The first ordered move stands in as the move to play until the first line
        // reports, so that "stop" and the clock are obeyed at once even where the first
        // iteration runs for minutes (positions crowded with queens).
        if (st.root_moves.count > 0) {
            MultiPvSlot& slot = st.pv_slots[0];
            slot.best_move = st.root_moves.moves[0];
            slot.pv[0] = Move(slot.best_move);
            slot.pv[1] = 0;
            search_progress.abort_allowed = true;
        }
        tt_always_replace = st.board.piece_count[WHITE] < 3 && st.board.piece_count[BLACK] < 3;
        // A forced move gains nothing from more threads.
        int searching_threads = search_helpers_start(st.root_moves.count > 1 ? threads : 1, search_game, &st.root_moves);
        // A node limit below the poll interval needs its poll on time too; each thread
        // takes its share of the count.
        if (limits.node_bounded) node_limit_countdown(&st, limits.node_bound, searching_threads);
        iterate(&st);
    } catch (const SearchAbandon&) {
        // The working board is left as the abandoned frames had it; the next line or
        // search copies the game board afresh.
    } catch (...) {
        search_helpers_stop();  // no helper outlives the search, whatever ends it
        throw;
    }
    search_helpers_stop();
    choose_final_line(&st);
    progress_update();
    strength_choose();
    strength_pace();
}
