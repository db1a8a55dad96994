// The probes. A table holds no value for positions whose result a capture decides (they
// compress better as "don't care"), and none for en-passant rights: every probe therefore
// looks through the captures first and reads the table only for what they leave open. DTZ
// tables hold one side to move; the other side's distance comes from one ply of moves.
#include "eval/syzygy.h"

#include "eval/syzygy_internal.h"

int syzygy_largest = 0;

namespace {

// The value of a position in its table; two bare kings are a draw without one.
int table_probe(const TbPosition* pos, bool dtz, int wdl, TbProbe* state) {
    const uint64_t kings = pos->by_type[TB_KING];
    if (((pos->by_colour[0] | pos->by_colour[1]) & ~kings) == 0) return *state = TB_OK, 0;
    const uint32_t material = tb_material(pos);
    TbTable* table = tb_table_find(material);
    if (table == nullptr) return *state = TB_FAIL, 0;
    return tb_table_value(table, pos, material, dtz, wdl, state);
}

// A legal move other than the ones searched (captures; pawn moves too with pawns set).
bool other_move_exists(const TbPosition* pos, bool pawns) {
    TbMoveList list;
    tb_generate(pos, &list, false);
    TbPosition after;
    for (int i = 0; i < list.count; i++) {
        const TbMove m = list.moves[i];
        if ((m.flags & TB_MOVE_CAPTURE) || (pawns && (m.flags & TB_MOVE_PAWN))) continue;
        if (tb_make(pos, m, &after)) return true;
    }
    return false;
}

// Win/draw/loss (-2..2) through the captures (and the pawn moves, with zeroing set), exact
// within the window alpha..beta and a bound outside it: a move that reaches beta ends the
// search, so that a capture whose table is missing fails the probe only where it matters.
// State TB_ZEROING says the best result comes from a zeroing move, whose value the DTZ
// table may not hold.
int wdl_search(const TbPosition* pos, bool zeroing, int alpha, int beta, TbProbe* state) {
    TbMoveList list;
    tb_generate(pos, &list, !zeroing);
    int best = -3, searched = 0;
    TbPosition after;
    for (int i = 0; i < list.count; i++) {
        const TbMove m = list.moves[i];
        if (!(m.flags & TB_MOVE_CAPTURE) && !(zeroing && (m.flags & TB_MOVE_PAWN))) continue;
        if (!tb_make(pos, m, &after)) continue;
        searched++;
        const int v = -wdl_search(&after, false, -beta, -(best > alpha ? best : alpha), state);
        if (*state == TB_FAIL) return 0;
        if (v > best) {
            best = v;
            if (v >= beta) return *state = TB_ZEROING, v;
        }
    }
    // Where the searched moves are all there are, the table (which may hold "don't care",
    // or ignore an en-passant right) is not asked.
    const bool all_searched = searched > 0 && !other_move_exists(pos, zeroing);
    int value = best;
    if (!all_searched) {
        value = table_probe(pos, false, 0, state);
        if (*state == TB_FAIL) return 0;
    }
    if (best >= value) return *state = (best > 0 || all_searched) ? TB_ZEROING : TB_OK, best;
    return *state = TB_OK, value;
}

int wdl_exact(const TbPosition* pos, bool zeroing, TbProbe* state) { return wdl_search(pos, zeroing, -2, 2, state); }

// The distance a zeroing move with this result gives the position before it.
int dtz_before_zeroing(int wdl) {
    constexpr int table[5] = {-1, -101, 0, 101, 1};
    return table[wdl + 2];
}

bool is_mate(const TbPosition* pos) { return tb_in_check(pos) && !tb_has_legal_move(pos); }

// Distance to zero; depth counts the plies of the one-ply search that a table holding the
// other side to move asks for (a sound table never asks twice in a row).
int dtz_probe(const TbPosition* pos, TbProbe* state, int depth = 0) {
    *state = TB_OK;
    const int wdl = wdl_exact(pos, true, state);
    if (*state == TB_FAIL || wdl == 0) return 0;
    if (*state == TB_ZEROING) return dtz_before_zeroing(wdl);
    const int dtz = table_probe(pos, true, wdl, state);
    if (*state == TB_FAIL) return 0;
    if (*state != TB_CHANGE_STM) return (dtz + ((wdl == -1 || wdl == 1) ? 100 : 0)) * (wdl > 0 ? 1 : -1);
    if (depth > 0) {
        // Both sides to move sent to the other: the table's side flag is damaged.
        if (TbTable* table = tb_table_find(tb_material(pos))) tb_file_damaged(table, &table->dtz);
        return *state = TB_FAIL, 0;
    }

    // The table holds the other side to move: the best of one ply of moves.
    int best = 0xFFFF;
    TbMoveList list;
    tb_generate(pos, &list, false);
    TbPosition after;
    for (int i = 0; i < list.count; i++) {
        const TbMove m = list.moves[i];
        if (!tb_make(pos, m, &after)) continue;
        const bool zeroing = after.zeroed;
        int v;
        if (zeroing) {
            TbProbe inner = TB_OK;
            v = -dtz_before_zeroing(wdl_exact(&after, false, &inner));
            *state = inner;
        } else {
            v = -dtz_probe(&after, state, depth + 1);
        }
        if (*state == TB_FAIL) return 0;
        if (v == 1 && is_mate(&after)) best = 1;
        if (!zeroing) v += v > 0 ? 1 : (v < 0 ? -1 : 0);
        if (v < best && (v > 0) == (wdl > 0) && v != 0) best = v;
    }
    *state = TB_OK;
    return best == 0xFFFF ? -1 : best;
}

void position_from_board(const Board* board, TbPosition* pos) {
    tb_position_clear(pos);
    for (uint64_t rest = board->occupied; rest != 0; rest &= rest - 1) {
        const int index = bit_first(rest);
        const int type = piece_type6[board->squares[square_from_index[index]]] + 1;
        const int colour = int((board->men[BLACK] >> index) & 1);
        tb_position_put(pos, index, uint8_t(colour * TB_BLACK + type));
    }
    pos->turn = board->turn == WHITE ? 0 : 1;
    pos->ep = board->ep_square ? int8_t(index_from_square[board->ep_square]) : int8_t(-1);
}

TbMove move_from_engine(const TbPosition* pos, Move m) {
    TbMove t{uint8_t(move_from(m)), uint8_t(move_to(m)), 0, 0};
    if ((pos->piece[t.from] & 7) == TB_PAWN) {
        t.flags |= TB_MOVE_PAWN;
        if (t.to == t.from + 16 || t.to + 16 == t.from) t.flags |= TB_MOVE_DOUBLE;
    }
    if (pos->piece[t.to] != 0) t.flags |= TB_MOVE_CAPTURE;
    if (move_kind(m) == MOVE_EN_PASSANT) t.flags |= TB_MOVE_CAPTURE | TB_MOVE_EP;
    if (move_kind(m) == MOVE_PROMOTION) t.promotion = uint8_t(TB_KNIGHT + ((m >> 12) & 3));
    return t;
}

// Win/draw/loss of a distance to zero counted from a position with this halfmove clock.
int dtz_to_wdl(int fifty, int dtz) {
    if (dtz > 0) return dtz + fifty <= 100 ? SYZYGY_WIN : SYZYGY_CURSED_WIN;
    if (dtz < 0) return -dtz + fifty <= 100 ? SYZYGY_LOSS : SYZYGY_BLESSED_LOSS;
    return SYZYGY_DRAW;
}

bool probe_allowed(const Board* board) {
    return board->castle_rights == 0 && bit_count(board->occupied) <= syzygy_largest;
}

}  // namespace

int syzygy_probe_wdl(const Board* board) {
    const int men = bit_count(board->occupied);
    if (men > syzygy_largest || board->castle_rights != 0 || board->fifty != 0) return SYZYGY_FAILED;
    TbPosition pos;
    position_from_board(board, &pos);
    TbProbe state = TB_OK;
    const int wdl = wdl_exact(&pos, false, &state);
    return state == TB_FAIL ? SYZYGY_FAILED : wdl;
}

bool syzygy_probe_dtz(const Board* board, int* dtz) {
    if (!probe_allowed(board)) return false;
    TbPosition pos;
    position_from_board(board, &pos);
    TbProbe state = TB_OK;
    *dtz = dtz_probe(&pos, &state);
    return state != TB_FAIL;
}

bool syzygy_probe_root(const Board* board, SyzygyRoot* root) {
    if (!probe_allowed(board)) return false;
    MoveList legal;
    generate_legal(&legal, board);
    if (legal.count == 0) return false;
    TbPosition pos;
    position_from_board(board, &pos);
    TbProbe state = TB_OK;
    const int dtz = dtz_probe(&pos, &state);
    if (state == TB_FAIL) return false;
    root->wdl = dtz_to_wdl(board->fifty, dtz);
    root->dtz = dtz;
    root->count = 0;
    for (int i = 0; i < legal.count; i++) {
        const Move m = legal.moves[i];
        TbPosition after;
        if (!tb_make(&pos, move_from_engine(&pos, m), &after)) return false;  // boards disagree
        int v;
        if (dtz > 0 && is_mate(&after)) {
            v = 1;
        } else if (!after.zeroed) {
            v = -dtz_probe(&after, &state);
            v += v > 0 ? 1 : (v < 0 ? -1 : 0);
        } else {
            state = TB_OK;
            v = dtz_before_zeroing(-wdl_exact(&after, false, &state));
        }
        if (state == TB_FAIL) return false;
        root->moves[root->count] = m;
        root->move_wdl[root->count] = int8_t(dtz_to_wdl(board->fifty, v));
        root->move_dtz[root->count] = int16_t(v);
        root->count++;
    }
    return true;
}
