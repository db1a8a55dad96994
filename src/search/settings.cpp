// Search settings from the options, the search globals, and the reset before each search.
#include <cstdlib>
#include <cstring>
#include "eval/eval.h"
#include "search/search.h"
#include "base/base.h"

SearchSettings search_settings;
SearchControl search_control;
// Ready to search at once: tests and tools call the search functions directly.
SearchWorker search_main;

namespace {

// Combo options: Always (enabled, not restricted), Never (disabled) and the restricted
// mode ("Fail High", "Endgame"), which also stands for any other text.
void read_combo(const char* name, bool* enabled, bool* restricted) {
    const char* text = option_get(name);
    bool always = string_equal_nocase(text, "Always");
    // "Never" leaves both flags false and "Always" sets only enabled, so restricted is never true
    // without enabled.
    bool never = string_equal_nocase(text, "Never");
    *enabled = !never;
    *restricted = !always && !never;
}

}  // namespace

// Copies the values, so an option changed later does not show here until this runs again.
void search_settings_read() {
    SearchSettings& s = search_settings;
    s.draw_score = option_int("Contempt Factor");
    // The evaluation keeps its own copy, which must change together with the setting.
    eval_draw_score = s.draw_score;
    read_combo("NullMove Pruning", &s.null_enabled, &s.null_fail_high_only);
    s.null_reduction = option_int("NullMove Reduction");
    read_combo("Verification Search", &s.verify_enabled, &s.verify_endgame_only);
    s.verify_reduction = option_int("Verification Reduction");
    s.rebel_reductions = option_bool("Rebel Reductions");
    s.history_pruning = option_bool("History Pruning");
    // Turns a percentage into parts of 16384, rounding to nearest: 70 gives 1146930 / 100 = 11469.
    s.history_threshold = (option_int("History Threshold") * 16384 + 50) / 100;
    s.history_research_on_beta = option_bool("History Research on Beta");
    s.futility_pruning = option_bool("Futility Pruning");
    s.futility_margin = option_int("Futility Margin");
    s.extended_futility_margin = option_int("Extended Futility Margin");
    s.futility_depth = option_int("Futility Pruning Depth");
    s.delta_pruning = option_bool("Delta Pruning");
    s.delta_margin = option_int("Delta Margin");
    s.quiesce_check_plies = option_int("Quiescence Check Plies");
    // One check ply gives a floor of 0, three give -2.
    s.quiesce_check_floor = 1 - s.quiesce_check_plies;
}

void search_reset() {
    SearchLimits& limits = search_limits;
    SearchProgress& progress = search_progress;
    SearchWorker& state = search_main;

    limits.time_target = 0.0;
    limits.time_maximum = 0.0;
    progress.last_report_time = 0.0;
    progress.elapsed = 0.0;
    progress.speed = 0.0;
    progress.cpu_load = 0.0;

    limits.infinite = false;
    limits.depth_bounded = false;
    limits.time_bounded = false;
    limits.node_bounded = false;
    limits.node_bound = 0;
    limits.root_filter.count = 0;
    progress.abort_allowed = false;
    progress.stop_requested = false;
    limits.depth_bound = 0;

    state.index = 0;
    state.eval = &eval_caches;
    state.poll = search_poll;
    state.poll_countdown = 10000;
    state.poll_interval = 10000;
    strength_plan = StrengthPlan{};  // go sets a level afresh

    state.root_depth = 0;
    state.root_move = 0;
    state.root_move_index = 0;
    state.root_move_count = 0;
    state.previous_score = 0;
    state.max_ply = 0;
    state.nodes = 0;
    state.tablebase_hits = 0;
    state.completed_depth.store(0, std::memory_order_relaxed);
    search_helpers_forget();  // a book move after a threaded search counts no helper's nodes

    // Only the current slot is emptied; its depth stays as it was.
    int index = state.multipv_index;
    if (index < 0 || index >= MULTIPV_MAX) index = 0;
    MultiPvSlot& slot = state.pv_slots[index];
    slot.best_move = 0;
    slot.score = 0;
    slot.bound = 0;
    slot.pv[0] = 0;

    state.score_dropped = false;
    state.score_dropped_before = false;
    state.best_changed = false;
    search_control.easy_move = false;
    search_control.time_is_up = false;
    state.line_completed = false;
}
