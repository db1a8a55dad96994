// Move ordering: the staged move picker, move scores, killers and the history tables. Each
// search thread owns one OrderingTables record and hands it to the picker and the updates.
#pragma once
#include <cstdint>
#include "search/score.h"

constexpr int HISTORY_SIZE = 768;  // kind12 * 64 + destination index64

// What one search thread learns about move order during a search.
struct OrderingTables {
    Move killers[MAX_PLY][2];
    uint16_t history[HISTORY_SIZE];
    uint16_t history_hits[HISTORY_SIZE];
    uint16_t history_tries[HISTORY_SIZE];
};

// Generation codes in stage_sequence (the same for every thread).
enum StageCode : int {
    GEN_EVASIONS = 1,
    GEN_TT_MOVE = 2,
    GEN_CAPTURES = 3,
    GEN_BAD_CAPTURES = 4,
    GEN_KILLERS = 5,
    GEN_QUIET = 6,
    GEN_Q_EVASIONS = 7,
    GEN_Q_CAPTURES = 8,
    GEN_Q_CHECKS = 9,
    GEN_END = 10,
};
// Start indexes into stage_sequence.
constexpr int SEQ_EVASIONS = 0;
constexpr int SEQ_MAIN = 2;
constexpr int SEQ_Q_EVASIONS = 8;
constexpr int SEQ_Q_CHECKS = 10;
constexpr int SEQ_Q_CAPTURES = 13;

// Emission stages of a picker's current list.
enum PickStage : int {
    PICK_EVASIONS = 1,
    PICK_TT_MOVE = 3,
    PICK_GOOD_CAPTURES = 4,
    PICK_BAD_CAPTURES = 5,
    PICK_KILLERS = 6,
    PICK_QUIET = 7,
    PICK_Q_EVASIONS = 8,   // pseudo-legal, filtered when emitted
    PICK_Q_CAPTURES = 9,
    PICK_Q_CHECKS = 10,
};

constexpr int HISTORY_RATIO_FULL = 16384;

struct MovePicker {
    int tt_move;
    int killer1, killer2;
    int killer3, killer4;  // killers of ply - 2 when ply > 2
    int stage_index;       // next index into stage_sequence
    int stage;             // PickStage of the current list
    int position;          // next element of list
    int history_ratio;     // ratio of the move last returned (16384 outside the quiet stage)
    Board* board;
    const OrderingTables* tables;  // full-width pickers only: the history, for the quiet moves
    MoveList list;
    MoveList bad_captures;
};

// Killers, history, hits and tries cleared. Run at each search start.
void ordering_tables_reset(OrderingTables* tables);
// Full-width picker: legal evasions at once when in check, else the staged main sequence.
void picker_init(MovePicker* picker, const OrderingTables* tables, Board* board, const CheckInfo* check_info,
                 int ply, Move tt_move);
// Quiescence picker: evasions when in check, else captures and, with checks, quiet checks.
void picker_init_quiesce(MovePicker* picker, Board* board, bool in_check, bool with_checks);
// Next legal move, or 0 when the node has no more.
Move picker_next(MovePicker* picker);
// Quiescence pickers only, where the stages' tests touch nothing: the next move of the lists
// before its stage's test (0 when the node has no more), and that test. A caller that skips
// a move without testing it sees the other moves as picker_next returns them.
Move picker_next_candidate(MovePicker* picker);
bool picker_candidate_passes(MovePicker* picker, Move move);

void moves_score(MoveList* list, const OrderingTables* tables, const Board* board, int ply, Move tt_move);
void movelist_sort(MoveList* list);
bool capture_not_losing(Move move, const Board* board);
// MVV/LVA order of a capture, promotion or en passant.
inline int capture_order_value(Move move, const Board* board) {
    Move m = Move(move);
    int kind = move_kind(m);
    if (kind == MOVE_EN_PASSANT) return 5;
    int victim = board->squares[move_to_square(m)];
    if (victim != EMPTY) return capture_value(piece_type6[victim], piece_type6[board->squares[move_from_square(m)]]);
    if (kind == MOVE_PROMOTION) return promotion_value(piece_type6[move_promotion_piece(m)]);
    return 0;
}
void history_add_try(OrderingTables* tables, Move move, const Board* board);
// End of a node with best move best_move at depth: killers and history.
void history_update(OrderingTables* tables, const Board* board, Move best_move, int depth, int ply,
                    bool fail_high, const Move* searched, int searched_count);
int history_index(Move move, const Board* board);
inline int history_ratio_of(const OrderingTables* tables, int index) {
    return tables->history_hits[index] * HISTORY_RATIO_FULL / tables->history_tries[index];
}
