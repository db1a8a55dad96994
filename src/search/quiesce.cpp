// Quiescence search: captures, early quiet checks and evasions below the horizon.
#include "search/search.h"
#include "eval/eval.h"

namespace {

constexpr int CORNER_MASK_SQUARES[4] = {SQ_A1, SQ_H1, SQ_A8, SQ_H8};

// Moves that delta pruning must never skip: pawn pushes to the 7th or 8th rank,
// captures of a queen or of a pawn about to promote.
inline bool delta_exempt(const Board* board, Move m) {
    int from = move_from_square(m), to = move_to_square(m);
    int mover = board->squares[from];
    int side = board->turn;
    if ((mover & PAWN_BITS) && relative_rank(side, to) >= 6) return true;
    if (move_kind(m) == MOVE_EN_PASSANT) return false;
    int victim = board->squares[to];
    if ((victim & QUEEN_BITS) == QUEEN_BITS) return true;
    return (victim & PAWN_BITS) && relative_rank(side, to) <= 1;
}

}  // namespace

bool lone_king_stalemated(const Board* board, int side) {
    if (board->pawn_count[side] != 0) return false;
    int king = board->pieces[side][0];
    bool corner = false;
    for (int sq : CORNER_MASK_SQUARES) corner |= king == sq;
    if (!corner) return false;
    int enemy = 1 - side;
    int enemy_bit = colour_bit(enemy);
    static constexpr int steps[8] = {-17, -16, -15, -1, 1, 15, 16, 17};
    for (int step : steps) {
        int to = king + step;
        int piece = board->squares[to];
        if (piece != EMPTY && !(piece != EDGE && (piece & enemy_bit))) continue;
        if (!square_attacked(board, to, enemy)) return false;
    }
    return true;
}

int search_quiesce(SearchWorker* w, int alpha, int beta, int depth, int ply, Move* pv, int known_check) {
    Board* const board = &w->board;
    const SearchSettings& settings = search_settings;
    ply_info_clear(w, ply);
    PlyInfo& info = w->ply_info[ply];
    pv[0] = 0;
    search_count_node(w, ply);

    // 1. Draws by rule, mate-distance bounds, the ply limit.
    if (search_draw_by_rule(board)) return settings.draw_score;

    int cut;
    if (search_mate_distance_cut(board, alpha, beta, ply, cut)) return cut;

    bool in_check;
    if (known_check == CHECK_UNKNOWN) {
        CheckInfo checks;
        in_check = board_checkers(board, &checks) != 0;
    } else {
        in_check = known_check != 0;
        CORVANE_ASSERT([&] { CheckInfo c; return (board_checkers(board, &c) != 0) == in_check; }());
    }
    int child_depth = in_check ? depth : depth - 1;

    if (ply >= MAX_PLY - 1) return evaluate(w->eval, board, alpha, false, in_check);

    // 2. Stand pat on the static score when not in check (a lone king without a move is a draw).
    // Delta pruning is applied only at null-window nodes (a plain test for every move).
    bool null_window = beta == alpha + 1;
    int best;
    int futility_base;
    if (!in_check) {
        int side = board->turn;
        if (board->piece_count[side] == 1 && lone_king_stalemated(board, side)) return settings.draw_score;
        int e = evaluate(w->eval, board, alpha, true, false);
        CORVANE_ASSERT(e >= -EVAL_LIMIT && e <= EVAL_LIMIT);
        if (e > alpha) {
            alpha = e;
            if (e >= beta) return e;
        }
        best = e;
        futility_base = settings.delta_pruning ? e + settings.delta_margin : MATE_VALUE;
    } else {
        best = SCORE_NONE;
        futility_base = MATE_VALUE;
    }
    bool delta = settings.delta_pruning && !in_check && null_window;

    // 3. Captures (and quiet checks at the first plies, evasions in check); delta pruning skips
    // captures that cannot lift the score to alpha.
    MovePicker picker;
    picker_init_quiesce(&picker, board, in_check, depth >= settings.quiesce_check_floor);
    Move child[MAX_PLY];
    while (Move m = picker_next_candidate(&picker)) {
        int gives_check = CHECK_UNKNOWN;  // asked once, then handed to the child
        if (delta && !delta_exempt(board, m)) {
            int victim = move_kind(m) == MOVE_EN_PASSANT ? 100 : piece_value[board->squares[move_to_square(m)]];
            int estimate = futility_base + victim;
            if (estimate <= alpha && !(gives_check = move_gives_check(board, m))) {
                // A pruned move can only raise best to its estimate: when best is that high
                // already, the picker's test (an exchange, a legality test) need not be asked.
                if (estimate > best && picker_candidate_passes(&picker, m)) {
                    info.current_move = m;
                    best = estimate;
                    pv[0] = 0;
                }
                continue;
            }
        }
        if (!picker_candidate_passes(&picker, m)) continue;
        info.current_move = m;
        if (gives_check == CHECK_UNKNOWN) gives_check = move_gives_check(board, m);
        MoveUndo undo;
        make_move(board, m, &undo);
        int v = -search_quiesce(w, -beta, -alpha, child_depth, ply + 1, child, gives_check);
        unmake_move(board, m, &undo);
        CORVANE_ASSERT(score_in_bounds(v));
        if (v > best) {
            best = v;
            pv_join(pv, m, child);
            if (v > alpha) {
                info.best_move = m;
                alpha = v;
                if (v >= beta) return v;
            }
        }
    }
    // 4. In check without an evasion: mated.
    if (best == SCORE_NONE) return ply - MATE_VALUE;
    return best;
}
