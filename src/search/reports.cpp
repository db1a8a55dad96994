// The lines that sum up a search: periodic progress, hash fill and the final bestmove.
#include "search/search.h"
#include "base/base.h"

static void send_progress_line() {
    const SearchProgress& p = search_progress;
    send_line("info time %.0f nodes %" PRId64 " nps %.0f cpuload %.0f%s", p.elapsed * 1000.0, search_nodes_total(),
              p.speed, p.cpu_load * 1000.0, tablebase_hits_text());
}

void report_hashfull(TransTable* table) {
    // The helpers add theirs at their polls; the main thread's own count is brought in here.
    tt_add_used(table, &search_main.tt_fresh);
    send_line("info hashfull %.0f", tt_hashfull(table));
}

void report_progress() {
    send_progress_line();
    search_progress.last_report_time = search_progress.elapsed;
    report_hashfull(&trans_table);
}

void report_final() {
    send_progress_line();
    report_hashfull(&trans_table);

    // Without a legal root move the slot may hold a move of an earlier search;
    // GUIs expect "(none)" here.
    if (search_main.root_moves.count <= 0) {
        send_line("bestmove (none)");
        return;
    }
    const MultiPvSlot& slot = search_main.pv_slots[0];
    char best[8], ponder[8];
    move_format(Move(slot.best_move), best, sizeof best);
    if (slot.pv[0] != 0 && slot.pv[0] == Move(slot.best_move) && move_is_real(slot.pv[1])) {
        move_format(slot.pv[1], ponder, sizeof ponder);
        send_line("bestmove %s ponder %s", best, ponder);
    } else {
        send_line("bestmove %s", best);
    }
}
