// Staged move picker, move scores, killers and the history tables.
#include <array>
#include <cstring>
#include "search/search.h"

namespace {

// The generation codes of each picker kind, from the SEQ_ start indexes on; the rest is 0
// (no stage), so that a corrupt index ends the node's moves.
constexpr std::array<int, 256> stage_sequence = [] {
    // Value initialisation zeroes all 256 entries, so the slots from 15 up hold no generation code
    // and next_stage ends there.
    std::array<int, 256> table{};
    // GEN_EVASIONS is only a place holder for next_stage: picker_init fills that list itself and
    // starts at index 1, the GEN_END behind it.
    constexpr int sequence[15] = {
        GEN_EVASIONS, GEN_END,                                            // 0: evasions
        GEN_TT_MOVE, GEN_CAPTURES, GEN_KILLERS, GEN_QUIET, GEN_BAD_CAPTURES, GEN_END,  // 2: main
        GEN_Q_EVASIONS, GEN_END,                                          // 8: quiescence in check
        GEN_Q_CAPTURES, GEN_Q_CHECKS, GEN_END,                            // 10: with quiet checks
        GEN_Q_CAPTURES, GEN_END,                                          // 13: captures only
    };
    for (int i = 0; i < 15; i++) table[size_t(i)] = sequence[i];
    return table;
}();

// Scores are stored as int16_t, so each band must fit that range. History stays within 0 to 16383,
// which puts quiet moves between -24000 and -7617, below the killers at 1 to 4 and the good
// captures from 4000 up.
constexpr int VALUE_TT_MOVE = 32766;
constexpr int VALUE_QUIET_BASE = -24000;
constexpr int VALUE_GOOD_CAPTURE = 4000;
constexpr int VALUE_BAD_CAPTURE = -28000;

// Captures, promotions and en passant: everything that is not a quiet move.
inline bool move_is_tactical(Move move, const Board* board) {
    int kind = move_kind(Move(move));
    // A Fischer Random castling names its own rook's square: not a capture.
    return kind == MOVE_PROMOTION || kind == MOVE_EN_PASSANT ||
           (kind != MOVE_CASTLE && board->squares[move_to_square(Move(move))] != EMPTY);
}

// One more try of a slot; tries and hits are halved together when the tries reach 16384.
inline void history_count_try(OrderingTables* t, int index) {
    if (++t->history_tries[index] >= 16384) {
        // Rounding up keeps a nonzero count nonzero: 16384 tries become 8192, and a single hit
        // stays 1. The tries therefore never reach 0, which history_ratio_of divides by.
        t->history_tries[index] = uint16_t((t->history_tries[index] + 1) / 2);
        t->history_hits[index] = uint16_t((t->history_hits[index] + 1) / 2);
    }
}

// A killer from a sibling node: a quiet, non-special move that still fits this position.
bool killer_fits(Board* board, Move move) {
    int kind = move_kind(Move(move));
    // Castling has to be settled before the empty-square test below, because its destination may
    // hold the own rook. Generating the castlings of this position and looking for the move checks
    // it completely.
    if (kind == MOVE_CASTLE) {
        MoveList list;
        list.count = 0;
        generate_castling(&list, board);
        for (int i = 0; i < list.count; i++)
            if (list.moves[i] == move) return true;
        return false;
    }
    if (kind != MOVE_NORMAL) return false;
    // With a piece on the destination the move would be a capture here, and the capture stages
    // already deal with those.
    if (board->squares[move_to_square(Move(move))] != EMPTY) return false;
    return move_is_pseudo_legal(board, Move(move));
}

// Move 0 leaves the list empty, and the picker's loop then goes straight on to the next stage.
inline void list_set_single(MoveList* list, Move move) {
    list->count = 0;
    if (move != 0) {
        list->moves[0] = uint16_t(move);
        list->values[0] = 0;
        list->count = 1;
    }
}

// Captures, promotions and en passant in MVV/LVA order.
void captures_sorted(MoveList* list, Board* board) {
    list->count = 0;
    generate_captures(list, board);  // with their values
    const int plain = list->count;
    if (board->ep_square) generate_en_passant(list, board, board->ep_square);
    // Only the en passant moves, appended from index plain on, still lack a value.
    for (int i = plain; i < list->count; i++)
        list->values[i] = int16_t(capture_order_value(list->moves[i], board));
    movelist_sort(list);
}

// Fills the picker's list for the next stage; false when the sequence has ended.
bool next_stage(MovePicker* p) {
    Board* board = p->board;
    MoveList* list = &p->list;
    for (;;) {
        int code = stage_sequence[size_t(p->stage_index & 255)];
        // The index moves on before the stage is built, so each call takes the next code. True may
        // come with an empty list, hence the callers' while loops. Callers must stop at the first
        // 0: position is back at 0 by then with the last list still in place.
        p->stage_index++;
        p->position = 0;
        switch (code) {
        case GEN_TT_MOVE:
            list_set_single(list, p->tt_move);
            p->stage = PICK_TT_MOVE;
            return true;
        case GEN_CAPTURES:
            captures_sorted(list, board);
            // The good-capture stage refills this list as it meets losing captures, so it has to
            // be empty before the first one is tested.
            p->bad_captures.count = 0;
            p->stage = PICK_GOOD_CAPTURES;
            return true;
        case GEN_BAD_CAPTURES:
            list->count = p->bad_captures.count;  // values are not used
            // The losing captures were set aside in sorted order, so copying them keeps the
            // MVV/LVA order without another sort.
            memcpy(list->moves, p->bad_captures.moves, sizeof(Move) * size_t(list->count));
            p->stage = PICK_BAD_CAPTURES;
            return true;
        case GEN_KILLERS:
            list->count = 0;
            // Empty slots are left out, and the list is not sorted: the killers of this ply come
            // before those two plies up.
            if (p->killer1) list->moves[list->count++] = uint16_t(p->killer1);
            if (p->killer2) list->moves[list->count++] = uint16_t(p->killer2);
            if (p->killer3) list->moves[list->count++] = uint16_t(p->killer3);
            if (p->killer4) list->moves[list->count++] = uint16_t(p->killer4);
            p->stage = PICK_KILLERS;
            return true;
        case GEN_QUIET:
            list->count = 0;
            generate_quiet(list, board);
            // Castlings join the quiet moves before scoring, so they are ordered by history too. A
            // history of 300 gives -23700.
            generate_castling(list, board);
            for (int i = 0; i < list->count; i++)
                list->values[i] =
                    int16_t(p->tables->history[history_index(list->moves[i], board)] + VALUE_QUIET_BASE);
            movelist_sort(list);
            p->stage = PICK_QUIET;
            return true;
        case GEN_Q_EVASIONS: {
            CheckInfo info;
            // picker_init_quiesce is told only whether the side is in check, so the checkers are
            // worked out here, when the first move is asked for.
            board_checkers(board, &info);
            generate_evasions(list, board, &info, false, false);
            for (int i = 0; i < list->count; i++) {
                int m = list->moves[i];
                // Quiet evasions share one value and the sort is stable, so they keep generation
                // order behind the captures.
                list->values[i] = int16_t(move_is_tactical(m, board) ? capture_order_value(m, board)
                                                                     : VALUE_QUIET_BASE);
            }
            movelist_sort(list);
            p->stage = PICK_Q_EVASIONS;
            return true;
        }
        case GEN_Q_CAPTURES:
            // Losing captures are not set aside here; the stage's test drops them for good.
            captures_sorted(list, board);
            p->stage = PICK_Q_CAPTURES;
            return true;
        case GEN_Q_CHECKS:
            generate_checks(list, board);
            p->stage = PICK_Q_CHECKS;
            return true;
        // GEN_END, the unused GEN_EVASIONS and the zero filler all end the sequence here.
        default:
            return false;
        }
    }
}

}  // namespace

// The piece is read from the origin square, so the board must still be in the position before the
// move. Kind 2 to destination 28 gives 2 * 64 + 28 = 156.
int history_index(Move move, const Board* board) {
    int piece = board->squares[move_from_square(Move(move))];
    int kind = piece_kind12[piece];
    if (kind < 0) kind = 0;  // only a corrupt move could get here; keep the index in range
    return kind * 64 + move_to(Move(move));
}

void ordering_tables_reset(OrderingTables* t) {
    memset(t->killers, 0, sizeof t->killers);
    memset(t->history, 0, sizeof t->history);
    for (int i = 0; i < HISTORY_SIZE; i++) {
        // One hit in one try gives the full ratio of 16384, so a move without any record is not
        // pruned or reduced for poor history.
        t->history_hits[i] = 1;
        t->history_tries[i] = 1;
    }
}

bool capture_not_losing(Move move, const Board* board) {
    Move m = Move(move);
    int kind = move_kind(m);
    // A pawn takes a pawn, so the trade is at worst even and needs no exchange count.
    if (kind == MOVE_EN_PASSANT) return true;
    // A promotion without all promotion bits set counts as losing whatever it takes: the main
    // picker defers it to the bad captures, and the quiescence capture stage drops it.
    if (kind == MOVE_PROMOTION && (m & MOVE_PROMOTION_MASK) != MOVE_PROMOTION_MASK) return false;
    int victim = board->squares[move_to_square(m)];
    if (victim == EMPTY) return static_exchange(board, m) >= 0;
    if (kind == MOVE_PROMOTION) return true;
    int mover = board->squares[move_from_square(m)];
    // Even if the capturing piece is lost, the victim has paid for it, as when a knight takes a
    // rook. This spares the costlier exchange count.
    if (piece_value[victim] >= piece_value[mover]) return true;
    return static_exchange(board, m) >= 0;
}

void moves_score(MoveList* list, const OrderingTables* t, const Board* board, int ply, Move tt_move) {
    if (ply < 0) ply = 0;
    if (ply >= MAX_PLY) ply = MAX_PLY - 1;
    int k1 = t->killers[ply][0], k2 = t->killers[ply][1];
    // The killers two plies up belong to the same side. The ply > 2 condition matches picker_init,
    // so both order by the same four moves.
    int k3 = ply > 2 ? t->killers[ply - 2][0] : 0;
    int k4 = ply > 2 ? t->killers[ply - 2][1] : 0;
    for (int i = 0; i < list->count; i++) {
        int m = list->moves[i];
        int value;
        if (m == tt_move) {
            value = VALUE_TT_MOVE;
        } else if (move_is_tactical(m, board)) {
            int order = capture_order_value(m, board);
            // En passant has order 5 and never counts as losing, so it scores 4005. A losing
            // capture starts from -28000 and falls below the quiet moves while its order is under
            // 4000.
            value = capture_not_losing(m, board) ? order + VALUE_GOOD_CAPTURE : order + VALUE_BAD_CAPTURE;
        } else if (m == k1) {
            // The killers rank k1, k3, k2, k4 here, unlike the staged picker, which tries both
            // killers of this ply first.
            value = 4;
        } else if (m == k2) {
            value = 2;
        } else if (ply > 2 && m == k3) {
            value = 3;
        } else if (ply > 2 && m == k4) {
            value = 1;
        } else {
            value = t->history[history_index(m, board)] + VALUE_QUIET_BASE;
        }
        list->values[i] = int16_t(value);
    }
}

void movelist_sort(MoveList* list) {
    // Stable insertion sort, descending: ties keep generation order.
    int count = list->count;
    // Everything behind i is already sorted, and each move is carried back past strictly greater
    // values only. Values 3, 9, 3 become 9, 3, 3 with the first 3 still ahead of the second. Lists
    // of zero or one move skip the loop.
    for (int i = count - 2; i >= 0; i--) {
        uint16_t move = list->moves[i];
        int16_t value = list->values[i];
        int j = i + 1;
        while (j < count && value < list->values[j]) {
            list->moves[j - 1] = list->moves[j];
            list->values[j - 1] = list->values[j];
            j++;
        }
        list->moves[j - 1] = move;
        list->values[j - 1] = value;
    }
}

void picker_init(MovePicker* p, const OrderingTables* t, Board* board, const CheckInfo* check_info, int ply,
                 Move tt_move) {
    if (ply < 0) ply = 0;
    if (ply >= MAX_PLY) ply = MAX_PLY - 1;
    // The hash move and killers are copied, so killers changed by deeper nodes cannot alter which
    // moves the later stages skip. The history is read through the pointer when the quiet stage is
    // built.
    p->tt_move = tt_move;
    p->killer1 = t->killers[ply][0];
    p->killer2 = t->killers[ply][1];
    p->killer3 = ply > 2 ? t->killers[ply - 2][0] : 0;
    p->killer4 = ply > 2 ? t->killers[ply - 2][1] : 0;
    p->board = board;
    p->tables = t;
    p->position = 0;
    p->history_ratio = HISTORY_RATIO_FULL;
    p->bad_captures.count = 0;
    if (check_info->count != 0) {
        // These evasions are already legal, which is why picker_next_move returns them without a
        // test.
        generate_evasions(&p->list, board, check_info, true, false);
        moves_score(&p->list, t, board, ply, tt_move);
        movelist_sort(&p->list);
        p->stage = PICK_EVASIONS;
        p->stage_index = SEQ_EVASIONS + 1;
    } else {
        p->list.count = 0;
        p->stage = 0;
        // Nothing is generated yet. Each stage is built from the board when reached, so the caller
        // must have unmade its last move before asking for another; a cutoff saves the remaining
        // stages.
        p->stage_index = SEQ_MAIN;
    }
}

void picker_init_quiesce(MovePicker* p, Board* board, bool in_check, bool with_checks) {
    p->tt_move = 0;
    p->killer1 = p->killer2 = p->killer3 = p->killer4 = 0;
    p->board = board;
    // p->tables stays unset: no quiescence stage reads the history (a store per node saved).
    p->position = 0;
    p->history_ratio = HISTORY_RATIO_FULL;
    p->bad_captures.count = 0;
    p->list.count = 0;
    p->stage = 0;
    // Being in check takes precedence: with_checks then has no effect, since all evasions are
    // tried.
    p->stage_index = in_check ? SEQ_Q_EVASIONS : with_checks ? SEQ_Q_CHECKS : SEQ_Q_CAPTURES;
}

namespace {

// The test of a quiescence stage: no state is changed by it.
inline bool quiesce_stage_passes(const MovePicker* p, Move m) {
    const Board* board = p->board;
    switch (p->stage) {
    case PICK_Q_EVASIONS:
        return move_legal_test(board, m);
    case PICK_Q_CAPTURES:
        // Failing either test drops the move; nothing is kept for a later stage.
        return capture_not_losing(m, board) && move_legal_test(board, m);
    case PICK_Q_CHECKS:
        return static_exchange(board, m) >= 0 && move_legal_test(board, m);
    default:
        return false;
    }
}

}  // namespace

Move picker_next_candidate(MovePicker* p) {
    // Moving to a new list changes p->stage, which picker_candidate_passes relies on. A candidate
    // must be tested before the next one is fetched.
    while (p->position >= p->list.count) {
        if (!next_stage(p)) return 0;
    }
    CORVANE_ASSERT(p->stage == PICK_Q_EVASIONS || p->stage == PICK_Q_CAPTURES || p->stage == PICK_Q_CHECKS);
    return Move(p->list.moves[p->position++]);
}

bool picker_candidate_passes(MovePicker* p, Move m) {
    const bool passes = quiesce_stage_passes(p, m);
    CORVANE_ASSERT(!passes || move_is_pseudo_legal(p->board, m));
    return passes;
}

static inline Move picker_next_move(MovePicker* p) {
    Board* board = p->board;
    for (;;) {
        while (p->position >= p->list.count) {
            if (!next_stage(p)) return 0;
        }
        int m = p->list.moves[p->position++];
        // Reset for each move, so that a ratio from the quiet stage does not stick to a later bad
        // capture.
        p->history_ratio = HISTORY_RATIO_FULL;
        switch (p->stage) {
        case PICK_EVASIONS:
            return Move(m);
        case PICK_TT_MOVE:
            // The hash move was not generated from this board, so it must first be shown to fit
            // the position before its legality is tested.
            if (move_is_pseudo_legal(board, Move(m)) && move_legal_test(board, Move(m))) return Move(m);
            break;
        case PICK_GOOD_CAPTURES:
            if (m == p->tt_move) break;
            if (capture_not_losing(m, board)) {
                if (move_legal_test(board, Move(m))) return Move(m);
            } else {
                // Set aside without a legality test, which is made only if the bad-capture stage
                // is reached.
                p->bad_captures.moves[p->bad_captures.count++] = uint16_t(m);
            }
            break;
        case PICK_BAD_CAPTURES:
            if (move_legal_test(board, Move(m))) return Move(m);
            break;
        case PICK_KILLERS:
            if (m == p->tt_move) break;
            if (killer_fits(board, m) && move_legal_test(board, Move(m))) return Move(m);
            break;
        case PICK_QUIET:
            // These moves had their turn in the earlier stages, and returning them here would
            // search them twice.
            if (m == p->tt_move || m == p->killer1 || m == p->killer2 || m == p->killer3 ||
                m == p->killer4)
                break;
            if (move_legal_test(board, Move(m))) {
                // With 3 hits in 12 tries the ratio is 3 * 16384 / 12 = 4096; move_plan compares
                // it with its history thresholds.
                p->history_ratio = history_ratio_of(p->tables, history_index(m, board));
                return Move(m);
            }
            break;
        case PICK_Q_EVASIONS:
        case PICK_Q_CAPTURES:
        case PICK_Q_CHECKS:
            if (quiesce_stage_passes(p, Move(m))) return Move(m);
            break;
        default:
            break;
        }
    }
}

Move picker_next(MovePicker* p) {
    const Move m = picker_next_move(p);
    CORVANE_ASSERT(m == 0 || move_is_pseudo_legal(p->board, m));
    return m;
}

void history_add_try(OrderingTables* t, Move move, const Board* board) {
    // Only quiet moves have a try count, since captures are ordered by exchange value instead.
    if (move_is_tactical(move, board)) return;
    history_count_try(t, history_index(move, board));
}

void history_update(OrderingTables* t, const Board* board, Move best_move, int depth, int ply, bool fail_high,
                    const Move* searched, int searched_count) {
    // A tactical best move changes nothing at all: the quiet moves searched before it get no try
    // either.
    if (move_is_tactical(best_move, board)) return;
    uint16_t* const history = t->history;
    // Skipping a move that is already first keeps the two slots different; otherwise the shift
    // would push out the second killer for a duplicate.
    if (ply >= 0 && ply < MAX_PLY && best_move != t->killers[ply][0]) {
        t->killers[ply][1] = t->killers[ply][0];
        t->killers[ply][0] = Move(best_move);
    }
    int index = history_index(best_move, board);
    // The square of the depth lets deep results outweigh many shallow ones: depth 6 adds 36, depth
    // 2 only 4.
    int value = history[index] + depth * depth;
    if (value > 16383) {
        history[index] = uint16_t(value > 65535 ? 65535 : value);
        // Halving the whole table keeps the relative order, up to rounding. An entry of 16380
        // raised by 36 is stored as 16416 and becomes 8208.
        for (int i = 0; i < HISTORY_SIZE; i++) history[i] = uint16_t((history[i] + 1) / 2);
        // A single huge step (impossible at real depths) must still leave every value below 16384.
        if (history[index] > 16383) history[index] = 16383;
    } else {
        history[index] = uint16_t(value);
    }
    // Without a fail high the killers and history are still updated, but the hit and try counts
    // behind the ratio stay as they are.
    if (!fail_high) return;
    for (int i = 0; i < searched_count; i++) history_add_try(t, searched[i], board);
    // The hit is paired with a try on the next line, so hits never exceed tries and the ratio
    // stays at or below 16384.
    t->history_hits[index] += 1;
    history_count_try(t, index);
}
