// Full-width principal-variation search below the root, and the null-move verification.
#include "search/search.h"
#include "eval/eval.h"
#include "eval/syzygy.h"

namespace {

// Razoring: without a null move, a non-PV node this shallow whose static score is this far
// below beta asks the quiescence search whether anything reaches beta.
constexpr int RAZOR_DEPTH = 3;
constexpr int RAZOR_MARGIN = 300;
// Internal iterative deepening: PV nodes from this depth without a table move.
constexpr int IID_DEPTH = 3;

inline int min_int(int a, int b) { return a < b ? a : b; }

}  // namespace

bool side_is_endgame(const Board* board) { return board->piece_count[board->turn] < 4; }

int search_verify(SearchWorker* w, const CheckInfo* checks, int alpha, int beta, int depth, int ply, Move* pv,
                  Move tt_move, int* best_move) {
    Board* const board = &w->board;
    ply_info_clear(w, ply);
    pv[0] = 0;
    *best_move = 0;
    search_count_node(w, ply);

    MovePicker picker;
    picker_init(&picker, &w->ordering, board, checks, ply, tt_move);

    int best = SCORE_NONE;
    Move child[MAX_PLY];
    while (Move m = picker_next(&picker)) {
        int nd = depth - 1;
        const bool gives_check = move_gives_check(board, m);
        if (ply < w->extension_ply_limit && gives_check) nd = depth;
        w->ply_info[ply].current_move = m;
        MoveUndo undo;
        make_move(board, m, &undo);
        int v = -search_node(w, -beta, -alpha, nd, ply + 1, child, NODE_ALL, gives_check);
        unmake_move(board, m, &undo);
        CORVANE_ASSERT(score_in_bounds(v));
        if (v > best) {
            best = v;
            pv_join(pv, m, child);
            if (v > alpha) {
                alpha = v;
                *best_move = m;
                w->ply_info[ply].best_move = m;
                if (v >= beta) return v;
            }
        }
    }
    if (best == SCORE_NONE) return search_settings.draw_score;
    return best;
}

int search_node(SearchWorker* w, int alpha, int beta, int depth, int ply, Move* pv, int node_type, int known_check) {
    Board* const board = &w->board;
    if (depth < 1) return search_quiesce(w, alpha, beta, 0, ply, pv, known_check);

    const SearchSettings& settings = search_settings;
    ply_info_clear(w, ply);
    pv[0] = 0;
    search_count_node(w, ply);

    // 1. Draws by rule, mate-distance bounds.
    if (search_draw_by_rule(board)) return settings.draw_score;

    int cut;
    if (search_mate_distance_cut(board, alpha, beta, ply, cut)) return cut;
    const int entry_alpha = alpha;

    // 2. The table: its move to try first and, off the PV, a cut by its bounds.
    int tt_move = 0;
    if (const TransEntry* entry = tt_probe(board)) {
        tt_move = tt_entry_move(entry);
        if (node_type != NODE_PV) {
            int lower, upper;
            tt_bounds(entry, depth, ply, &lower, &upper);
            if (lower >= beta) return lower;
            if (upper <= alpha) return upper;
            if (lower == upper) return lower;
        }
    }

    // Tablebases right after a capture or pawn move: a cut where the result decides the
    // window; at PV nodes a bound for the searched score.
    int tb_floor = -MATE_VALUE, tb_ceiling = MATE_VALUE;
    if (tablebase_node_probed(board, depth)) {
        const int wdl = syzygy_probe_wdl(board);
        if (wdl != SYZYGY_FAILED) {
            w->tablebase_hits++;
            const int v = tablebase_score(wdl, ply);
            const bool lower = v > TB_WIN_BOUND, upper = v < -TB_WIN_BOUND;
            if ((!lower && !upper) || (lower && v >= beta) || (upper && v <= alpha)) {
                const int stored = score_to_tt(v, ply);
                tt_store(board, 0, depth + 6 < 120 ? depth + 6 : 120, upper ? -MATE_VALUE : stored,
                         lower ? MATE_VALUE : stored, &w->tt_fresh);
                return v;
            }
            if (node_type == NODE_PV) (lower ? tb_floor : tb_ceiling) = v;
        }
    }

    CheckInfo checks;
    bool in_check;
    if (known_check == 0) {
        checks.count = 0;
        checks.squares[0] = 0;
        checks.steps[0] = 0;
        in_check = false;
        CORVANE_ASSERT([&] { CheckInfo c; return board_checkers(board, &c) == 0; }());
    } else {
        in_check = board_checkers(board, &checks) != 0;
        CORVANE_ASSERT(known_check == CHECK_UNKNOWN || in_check == (known_check != 0));
    }
    if (ply >= MAX_PLY - 1) return evaluate(w->eval, board, alpha, false, in_check);

    Move child[MAX_PLY];
    int best = SCORE_NONE;
    int best_move = 0;

    // 3. Null move, with an optional verification search; razoring when it is not tried.
    bool null_step = settings.null_enabled && depth >= 2;
    if (null_step) {
        const int side = board->turn;
        bool try_null = node_type != NODE_PV && !in_check && beta >= -MATE_BOUND && beta <= MATE_BOUND &&
                        board->piece_count[side] >= 2;
        if (try_null && settings.null_fail_high_only && depth > settings.null_reduction + 1)
            try_null = evaluate(w->eval, board, alpha, false, in_check) >= beta;
        if (try_null) {
            NullUndo undo;
            make_null_move(board, &undo);
            // The side that passes was not in check, and its opponent cannot be: no check.
            int v = -search_node(w, -beta, -beta + 1, depth - settings.null_reduction - 1, ply + 1, child,
                                 -node_type, 0);
            unmake_null_move(board, &undo);
            bool failed = v < beta;
            if (!failed) {
                bool verify = settings.verify_enabled && depth > settings.verify_reduction &&
                              !(settings.verify_endgame_only && !side_is_endgame(board));
                if (!verify) {
                    best = v < MATE_BOUND ? v : MATE_BOUND;
                    tt_store(board, 0, depth, score_to_tt(best, ply), MATE_VALUE, &w->tt_fresh);
                    return best;
                }
                int m = 0;
                int verified = search_verify(w, &checks, alpha, beta, depth - settings.verify_reduction, ply,
                                      pv, tt_move, &m);
                if (verified >= beta) {
                    w->ply_info[ply].current_move = m;
                    w->ply_info[ply].best_move = m;
                    if (m != 0) history_update(&w->ordering, board, m, depth, ply, true, nullptr, 0);
                    tt_store(board, m, depth, verified > entry_alpha ? score_to_tt(verified, ply) : -MATE_VALUE, MATE_VALUE, &w->tt_fresh);
                    return verified;
                }
                failed = true;
            }
            // A threat against the piece the parent's reduced move just moved: let the parent re-search it.
            int threat = ply + 1 < MAX_PLY ? w->ply_info[ply + 1].best_move : 0;
            if (failed && ply > 0 && w->ply_info[ply - 1].reduced && move_is_real(Move(threat)) &&
                move_from(Move(threat)) == move_to(Move(w->ply_info[ply - 1].current_move)))
                return alpha - 1;
        }
    } else if (node_type != NODE_PV && depth <= RAZOR_DEPTH) {
        int e = evaluate(w->eval, board, alpha, false, in_check);
        if (e < beta - RAZOR_MARGIN) {
            int v = search_quiesce(w, alpha, beta, 0, ply, pv, in_check);
            if (v < beta) return v;
        }
    }

    // 4. Internal iterative deepening for a move to try first at PV nodes.
    if (depth >= IID_DEPTH && node_type == NODE_PV && tt_move == 0) {
        int d = min_int(depth / 2, depth - 2);
        int v = search_node(w, alpha, beta, d, ply, pv, NODE_PV, in_check);
        if (v <= alpha) search_node(w, -MATE_VALUE, beta, d, ply, pv, NODE_PV, in_check);
        tt_move = pv[0];
        ply_info_clear(w, ply);
        pv[0] = 0;
    }

    // 5. The moves in the picker's order: each planned (extended, pruned or reduced), searched
    // with a null window after the first at PV nodes, re-searched when a reduction failed high.
    MovePicker picker;
    picker_init(&picker, &w->ordering, board, &checks, ply, tt_move);

    NodeContext node;
    node.worker = w;
    node.depth = depth;
    node.ply = ply;
    node.node_type = node_type;
    node.in_check = in_check;
    node.single_reply = in_check && picker.list.count == 1;
    node.alpha = alpha;
    node.searched = 0;
    node.history_ratio = HISTORY_RATIO_FULL;
    node.eval_cache = MATE_VALUE;
    node.best = best;
    node.pv = pv;

    Move searched[MAX_MOVES];
    int returned = 0;
    while (Move m = picker_next(&picker)) {
        returned++;
        w->ply_info[ply].current_move = m;
        node.history_ratio = picker.history_ratio;
        int nd;
        bool reduced;
        if (!move_plan(&node, m, &nd, &reduced)) continue;
        w->ply_info[ply].reduced = reduced;

        const int gives_check = move_gives_check(board, m);
        MoveUndo undo;
        make_move(board, m, &undo);
        if (nd >= 1) tt_prefetch(board);
        int a = node.alpha;
        int v;
        if (node.node_type == NODE_PV && node.best != SCORE_NONE) {
            v = -search_node(w, -a - 1, -a, nd, ply + 1, child, NODE_CUT, gives_check);
            if (v > a) v = -search_node(w, -beta, -a, nd, ply + 1, child, NODE_PV, gives_check);
        } else {
            v = -search_node(w, -beta, -a, nd, ply + 1, child, -node.node_type, gives_check);
        }
        if (reduced && (settings.history_research_on_beta ? v >= beta : v > a)) {
            w->ply_info[ply].reduced = 0;
            v = -search_node(w, -beta, -a, nd + 1, ply + 1, child, -node.node_type, gives_check);
        }
        unmake_move(board, m, &undo);
        CORVANE_ASSERT(score_in_bounds(v));
        if (node.searched < MAX_MOVES) searched[node.searched] = m;
        node.searched++;

        if (v > node.best) {
            node.best = v;
            pv_join(pv, m, child);
            if (v > a) {
                best_move = m;
                w->ply_info[ply].best_move = m;
                node.alpha = v;
                if (v >= beta) break;
            }
        }
        if (node.node_type == NODE_CUT) node.node_type = NODE_ALL;
    }

    // 6. Mate or stalemate without a move; otherwise history, killers and the table learn the result.
    best = node.best;
    if (returned == 0 || best == SCORE_NONE) return in_check ? ply - MATE_VALUE : settings.draw_score;
    // The tables bound what the moves found: a win is worth at least its tablebase score.
    int tb_lower = -MATE_VALUE, tb_upper = MATE_VALUE;
    if (best < tb_floor) best = tb_lower = tb_floor;
    if (best > tb_ceiling) best = tb_upper = tb_ceiling;

    if (best_move != 0) {
        int before = node.searched - 1;
        if (before > MAX_MOVES) before = MAX_MOVES;
        history_update(&w->ordering, board, best_move, depth, ply, best >= beta, searched, before < 0 ? 0 : before);
    }
    tt_store(board, best_move, depth,
             best > entry_alpha && tb_upper == MATE_VALUE ? score_to_tt(best, ply) : -MATE_VALUE,
             best < beta && tb_lower == -MATE_VALUE ? score_to_tt(best, ply) : MATE_VALUE, &w->tt_fresh);
    return best;
}
