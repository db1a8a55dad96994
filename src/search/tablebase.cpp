// Tablebases in the search: the options read per search, the score of a probe, the root
// moves kept by the tables and the scores reported for them.
#include <cstdio>

#include "eval/syzygy.h"
#include "search/search.h"
#include "base/base.h"

TablebaseSettings tablebase_settings{};

namespace {

// The root's tablebase verdict, per kept move, for the reports of this search.
struct TablebaseRoot {
    bool active;
    int count;
    Move moves[MAX_MOVES];
    int8_t wdl[MAX_MOVES];    // win/draw/loss class after the fifty-move option
    int16_t dtz[MAX_MOVES];   // plies to zero through the move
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

}  // namespace

void tablebase_settings_read() {
    TablebaseSettings& t = tablebase_settings;
    int limit = option_int("SyzygyProbeLimit");
    t.probe_men = syzygy_largest < limit ? syzygy_largest : limit;
    t.probe_depth = option_int("SyzygyProbeDepth");
    t.rule50 = option_bool("Syzygy50MoveRule");
    search_main.tablebase_hits = 0;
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
    // The tables count a mating line one ply short of the fifty-move limit the referee
    // applies: a win must leave a ply to spare, or the last mate comes a move too late.
    if (rule50)
        for (int i = 0; i < root_probe.count; i++)
            if (root_probe.move_wdl[i] == SYZYGY_WIN && root_probe.move_dtz[i] + board->fifty > 99)
                root_probe.move_wdl[i] = SYZYGY_CURSED_WIN;
    // The best result among the moves the root may play ("searchmoves" may hold it to a few).
    int best = SYZYGY_LOSS;
    for (int i = 0; i < root_probe.count; i++) {
        bool listed = false;
        for (int k = 0; k < root_moves->count && !listed; k++) listed = root_moves->moves[k] == root_probe.moves[i];
        const int c = wdl_class(root_probe.move_wdl[i], rule50);
        if (listed && c > best) best = c;
    }
    search_main.tablebase_hits += 1;
    // Only the moves that keep the best result are searched. For a win under the fifty-move
    // rule that set shrinks as the halfmove clock grows, which forces the conversion.
    int kept = 0;
    for (int i = 0; i < root_moves->count; i++) {
        const Move m = root_moves->moves[i];
        for (int k = 0; k < root_probe.count; k++) {
            if (root_probe.moves[k] != m) continue;
            if (wdl_class(root_probe.move_wdl[k], rule50) == best) {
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
    tb_root.active = true;
}

int tablebase_score_shown(int move, int search_score) {
    if (!tb_root.active || search_score > MATE_BOUND || search_score < -MATE_BOUND) return search_score;
    for (int i = 0; i < tb_root.count; i++) {
        if (tb_root.moves[i] != Move(move)) continue;
        int distance = tb_root.dtz[i] < 0 ? -tb_root.dtz[i] : tb_root.dtz[i];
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
    snprintf(text, sizeof text, " tbhits %lld", static_cast<long long>(search_main.tablebase_hits + search_helpers_tablebase_hits()));
    return text;
}
