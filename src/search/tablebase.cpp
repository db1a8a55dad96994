// Tablebases in the search: the options read per search, the score of a probe, the root
// moves kept by the tables and the scores reported for them.
#include <cstdio>
#include <utility>

#include "eval/syzygy.h"
#include "search/search.h"
#include "base/base.h"

TablebaseSettings tablebase_settings{};
constinit thread_local int64_t tablebase_hits = 0;

namespace {

// The root's tablebase verdict, per kept move, for the choice and the reports of this search.
struct TablebaseRoot {
    bool active;
    int count;
    Move moves[MAX_MOVES];
    int8_t wdl[MAX_MOVES];    // win/draw/loss class after the fifty-move option
    int16_t dtz[MAX_MOVES];   // plies to zero through the move
    int16_t value[MAX_MOVES]; // the root value of a win or loss the search has no mate for
};
TablebaseRoot tb_root;
SyzygyRoot root_probe;

// The fifty-move option folds cursed wins and blessed losses into draws, or counts them
// as the wins and losses they are on the board.
int wdl_class(int wdl, bool rule50) {
    if (wdl == SYZYGY_CURSED_WIN) return rule50 ? SYZYGY_DRAW : SYZYGY_WIN;
    if (wdl == SYZYGY_BLESSED_LOSS) return rule50 ? SYZYGY_DRAW : SYZYGY_LOSS;
    return wdl;
}

int abs_int(int v) { return v < 0 ? -v : v; }

// Orders the kept moves of a win by distance to zero, shortest first, and of a loss by the
// longest resistance, and gives each distinct distance its own step in the tablebase band.
// The distance decides the fifty-move race: with the halfmove clock fixed at the root, the
// moves that zero with a ply to spare come first, then those that zero on the 100th
// half-move, then the cursed wins. Playing the shortest distance every move can never
// repeat a position, so a won game makes progress whatever the fifty-move option says.
void rank_kept_moves(int best) {
    TablebaseRoot& r = tb_root;
    for (int i = 1; i < r.count; i++) {
        for (int k = i; k > 0; k--) {
            const int a = abs_int(r.dtz[k - 1]), b = abs_int(r.dtz[k]);
            if (best == SYZYGY_LOSS ? a >= b : a <= b) break;
            std::swap(r.moves[k - 1], r.moves[k]);
            std::swap(r.dtz[k - 1], r.dtz[k]);
        }
    }
    int step = 0;
    for (int i = 0; i < r.count; i++) {
        if (i > 0 && r.dtz[i] != r.dtz[i - 1] && step < MAX_PLY - 2) step++;
        r.value[i] = int16_t(best == SYZYGY_WIN    ? TB_WIN_SCORE - 1 - step
                             : best == SYZYGY_LOSS ? -TB_WIN_BOUND - 1 - step
                                                   : search_settings.draw_score);
    }
}

}  // namespace

void tablebase_settings_read() {
    TablebaseSettings& t = tablebase_settings;
    int limit = option_int("SyzygyProbeLimit");
    t.probe_men = syzygy_largest < limit ? syzygy_largest : limit;
    t.probe_depth = option_int("SyzygyProbeDepth");
    t.rule50 = option_bool("Syzygy50MoveRule");
    tablebase_hits = 0;
    tb_root.active = false;
}

int tablebase_score(int wdl, int ply) {
    const int c = wdl_class(wdl, tablebase_settings.rule50);
    if (c == SYZYGY_WIN) return TB_WIN_SCORE - ply;
    if (c == SYZYGY_LOSS) return -TB_WIN_SCORE + ply;
    return search_settings.draw_score;
}

void tablebase_root_filter(MoveList* root_moves, const Board* board) {
    tb_root.active = false;
    if (syzygy_largest == 0 || root_moves->count == 0) return;
    if (!syzygy_probe_root(board, &root_probe)) return;
    const bool rule50 = tablebase_settings.rule50;
    // A win must zero (capture, pawn move or mate) by the 100th half-move: a move whose
    // distance plus the clock is exactly 100 still wins, and a zeroing move or a mate counts
    // 1, so on the 100th half-move it is in time. The probe weighs this already; weighing it
    // here again keeps the rule whatever the probe does with the clock.
    for (int i = 0; i < root_probe.count; i++) {
        const bool late = abs_int(root_probe.move_dtz[i]) + board->fifty > 100;
        if (late && root_probe.move_wdl[i] == SYZYGY_WIN) root_probe.move_wdl[i] = SYZYGY_CURSED_WIN;
        if (late && root_probe.move_wdl[i] == SYZYGY_LOSS) root_probe.move_wdl[i] = SYZYGY_BLESSED_LOSS;
    }
    // The best result among the moves the root may play ("searchmoves" may hold it to a few).
    int best = SYZYGY_LOSS;
    for (int i = 0; i < root_probe.count; i++) {
        bool listed = false;
        for (int k = 0; k < root_moves->count && !listed; k++) listed = root_moves->moves[k] == root_probe.moves[i];
        const int c = wdl_class(root_probe.move_wdl[i], rule50);
        if (listed && c > best) best = c;
    }
    // Among the moves the fifty-move rule makes draws, a cursed win still wins if the
    // opponent errs and a blessed loss loses if we do: cursed wins, then draws, then
    // blessed losses.
    int best_drawn = SYZYGY_LOSS;
    for (int i = 0; i < root_probe.count; i++) {
        bool listed = false;
        for (int k = 0; k < root_moves->count && !listed; k++) listed = root_moves->moves[k] == root_probe.moves[i];
        const int w = root_probe.move_wdl[i];
        if (listed && wdl_class(w, rule50) == SYZYGY_DRAW && w > best_drawn) best_drawn = w;
    }
    tablebase_hits += 1;
    // Only the moves that keep the best result are searched.
    int kept = 0;
    for (int i = 0; i < root_moves->count; i++) {
        const Move m = root_moves->moves[i];
        for (int k = 0; k < root_probe.count; k++) {
            if (root_probe.moves[k] != m) continue;
            const int w = root_probe.move_wdl[k];
            if (wdl_class(w, rule50) == best && (best != SYZYGY_DRAW || w == best_drawn)) {
                root_moves->moves[kept] = m;
                root_moves->values[kept] = root_moves->values[i];
                tb_root.moves[kept] = m;
                tb_root.wdl[kept] = int8_t(best);
                tb_root.dtz[kept] = root_probe.move_dtz[k];
                kept++;
            }
            break;
        }
    }
    if (kept == 0) return;  // cannot happen with a consistent probe; search them all
    root_moves->count = kept;
    tb_root.count = kept;
    rank_kept_moves(best);
    tb_root.active = true;
}

int tablebase_root_value(Move move, int search_score) {
    if (!tb_root.active || search_score > MATE_BOUND || search_score < -MATE_BOUND) return search_score;
    for (int i = 0; i < tb_root.count; i++) {
        if (tb_root.moves[i] != move) continue;
        // Among drawn moves the search's judgement picks the one that keeps chances.
        return tb_root.wdl[i] == SYZYGY_DRAW ? search_score : tb_root.value[i];
    }
    return search_score;
}

int tablebase_score_shown(int move, int search_score) {
    if (!tb_root.active || search_score > MATE_BOUND || search_score < -MATE_BOUND) return search_score;
    for (int i = 0; i < tb_root.count; i++) {
        if (tb_root.moves[i] != Move(move)) continue;
        int distance = abs_int(tb_root.dtz[i]);
        if (distance > MAX_PLY - 1) distance = MAX_PLY - 1;
        if (tb_root.wdl[i] == SYZYGY_WIN) return TB_WIN_SCORE - distance;
        if (tb_root.wdl[i] == SYZYGY_LOSS) return -TB_WIN_SCORE + distance;
        return search_settings.draw_score;
    }
    return search_score;
}

const char* tablebase_hits_text() {
    static char text[32];
    if (syzygy_largest == 0) return "";
    snprintf(text, sizeof text, " tbhits %lld", static_cast<long long>(tablebase_hits + search_helpers_tablebase_hits()));
    return text;
}
