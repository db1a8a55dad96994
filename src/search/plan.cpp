// Per-move decisions of the full-width search: extensions, pruning and reductions.
#include <cstdlib>
#include "search/search.h"
#include "eval/eval.h"

namespace {

// Extension of a PV recapture: when it wins material or trades pieces this close in value.
constexpr int RECAPTURE_EVEN_TRADE = 250;
// Futility margin at depth 2 (depth 3 and deeper read theirs from the options).
constexpr int FUTILITY_MARGIN_DEPTH_2 = 200;
// Rebel reductions: a quiet move this far below alpha (by static score or material) at depth d.
constexpr int REBEL_MARGINS[10] = {0, 0, 0, 500, 600, 700, 800, 900, 1000, 1600};
constexpr int REBEL_MARGIN_DEEP = 1600;  // depth 9 and deeper

inline int delta_index(int delta) { return delta + DELTA_BIAS; }

}  // namespace

bool move_gives_check(Board* board, Move move) {
    Move m = Move(move);
    int kind = move_kind(m);
    if (kind != MOVE_NORMAL) {
        MoveUndo undo;
        make_move(board, m, &undo);
        int side = board->turn;
        bool check = square_attacked(board, board->pieces[side][0], 1 - side);
        unmake_move(board, m, &undo);
        return check;
    }
    int from = move_from_square(m), to = move_to_square(m);
    int piece = board->squares[from];
    int own_bit = colour_bit(board->turn);
    int king = board->pieces[1 - board->turn][0];

    // Direct check from the destination.
    int d = king - to;
    if ((attack_mask[delta_index(d)] & piece) && !(piece & KING_BIT)) {
        if (piece & QUEEN_BITS) {
            int step = move_step[delta_index(d)];
            int sq = to + step;
            while (sq != king && board->squares[sq] == EMPTY) sq += step;
            if (sq == king) return true;
        } else {
            return true;  // pawn or knight (a king never checks)
        }
    }

    // Discovered check: an own slider behind the origin on a line to the king.
    int step = line_step[delta_index(from - king)];  // king towards origin
    if (step == 0) return false;
    if (line_step[delta_index(to - king)] == step) return false;  // stays on the line
    int sq = from - step;
    while (board->squares[sq] == EMPTY) sq -= step;
    if (sq != king) return false;
    sq = from + step;
    while (board->squares[sq] == EMPTY) sq += step;
    int behind = board->squares[sq];
    return behind != EDGE && (behind & own_bit) && (behind & line_mask[step + 17]);
}

bool move_plan(NodeContext* node, Move move, int* new_depth, bool* reduced_out) {
    const SearchSettings& settings = search_settings;
    Board* board = &node->worker->board;
    Move m = Move(move);
    const int depth = node->depth;
    const bool pv_node = node->node_type == NODE_PV;
    int nd = depth - 1;
    bool reduced = false;

    int from = move_from_square(m), to = move_to_square(m);
    int mover = board->squares[from];
    int kind = move_kind(m);
    int target = board->squares[to];
    int side = board->turn;
    bool pawn_push_far = (mover & PAWN_BITS) && relative_rank(side, to) >= 6;

    // 1. Extensions (below the ply limit): single reply, PV recapture, PV pawn to the seventh,
    // check.
    SearchWorker* const w = node->worker;
    if (node->ply < w->extension_ply_limit) {
        bool extend = node->single_reply;
        if (!extend && pv_node && to == board->capture_square) {
            extend = static_exchange(board, m) > 0 ||
                     std::abs(piece_value[target] - piece_value[mover]) <= RECAPTURE_EVEN_TRADE;
        }
        if (!extend && pv_node && (mover & PAWN_BITS) && relative_rank(side, to) == 6) extend = true;
        if (!extend && move_gives_check(board, move)) extend = true;
        if (extend) nd = depth;
    }

    // 2. Futility pruning of quiet moves at shallow non-PV nodes; the static score is computed
    // once per node and kept in eval_cache (at depth 1 without a margin).
    if (depth == 1 && node->eval_cache == MATE_VALUE && nd < depth)
        node->eval_cache = evaluate(w->eval, board, node->alpha, false, node->in_check);

    if (settings.futility_pruning && depth <= settings.futility_depth && !pv_node && !node->in_check &&
        nd < depth) {
        // Fischer Random castling moves the king onto its own rook: it takes nothing.
        bool tactical = (target != EMPTY && kind != MOVE_CASTLE) || kind == MOVE_PROMOTION ||
                        kind == MOVE_EN_PASSANT || pawn_push_far;
        if (!tactical) {
            if (node->eval_cache == MATE_VALUE) {
                int margin = depth == 2   ? FUTILITY_MARGIN_DEPTH_2
                             : depth == 3 ? settings.extended_futility_margin
                                          : settings.futility_margin;
                node->eval_cache = evaluate(w->eval, board, node->alpha, false, node->in_check) + margin;
            }
            if (node->eval_cache <= node->alpha) {
                if (node->eval_cache > node->best) {
                    node->best = node->eval_cache;
                    node->pv[0] = 0;
                }
                return false;
            }
        }
    }

    // 3. History pruning: moves that rarely raised alpha are skipped at shallow non-PV nodes.
    if (!node->in_check && depth < w->extension_ply_limit / 2 && !pv_node && nd < depth) {
        int k = (depth & 1) ? depth + 1 : depth;
        if (node->history_ratio < (2 * settings.history_threshold) / k) return false;
    }

    // 4. History reductions, by one ply or (deep, very poor history) two.
    if (settings.history_pruning && depth >= 3 && !pv_node && !node->in_check && node->searched >= 3 &&
        nd < depth) {
        if (node->history_ratio < settings.history_threshold / 2) {
            nd -= depth > 7 ? 2 : 1;
            reduced = true;
        } else if (node->history_ratio < settings.history_threshold) {
            nd -= 1;
            reduced = true;
        }
    }

    // 5. Rebel reductions: quiet moves far below alpha lose one more ply.
    if (settings.rebel_reductions && !node->in_check && !reduced && depth > 2 && nd < depth && !pv_node) {
        bool quiet =
            (target == EMPTY || kind == MOVE_CASTLE) && kind != MOVE_PROMOTION && kind != MOVE_EN_PASSANT;
        if (quiet && !pawn_push_far) {
            int margin = depth >= 9 ? REBEL_MARGIN_DEEP : REBEL_MARGINS[depth];
            int v = node->eval_cache != MATE_VALUE ? node->eval_cache
                                                   : board->material[side] - board->material[1 - side];
            if (margin + v < node->alpha) {
                nd -= 1;
                reduced = true;
            }
        }
    }

    *new_depth = nd;
    *reduced_out = reduced;
    return true;
}
