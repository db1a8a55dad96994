// Move generators: one routine per slice of the move set.
#include <algorithm>

#include "board/board.h"

namespace {

// Artificial positions with many promoted pieces could pass the list's room; such
// moves are dropped rather than written past the end.
inline void add(MoveList* list, int code) {
    if (list->count < MAX_MOVES) list->moves[list->count++] = uint16_t(code);
}

// The mover's index takes bits 6 to 11 and the destination bits 0 to 5: e2 (12) to e4 (28) gives
// 12 * 64 + 28 = 796.
inline int code_of(int from, int to) { return (index_from_square[from] << 6) | index_from_square[to]; }

inline void add_promotions(MoveList* list, int code) {
    add(list, code | MOVE_PROMOTE_QUEEN);
    add(list, code | MOVE_PROMOTE_KNIGHT);
    add(list, code | MOVE_PROMOTE_ROOK);
    add(list, code | MOVE_PROMOTE_BISHOP);
}

inline void add_pawn_move(MoveList* list, int from, int to) {
    if (promotion_rank[to])
        add_promotions(list, code_of(from, to));
    else
        add(list, code_of(from, to));
}

constexpr int RANK_2 = 1, RANK_4 = 3, RANK_7 = 6;  // as the side to move sees them

// En passant can uncover the own king along the captured pawn's lines: test the position
// after the capture without changing the board.
bool ep_exposes_king(const Board* b, int from, int to) {
    const int* sq = b->squares;
    int us = b->turn, them = us ^ 1;
    int king = b->pieces[us][0];
    int victim = to ^ 16;
    // Reads the board as it will stand: `to` filled, the mover's and the victim's squares empty.
    // With the king on a5, own pawn b5, enemy pawn c5 and enemy rook h5, the capture on c6 empties
    // both b5 and c5, so the rook's walk reaches a5, though neither pawn was pinned alone.
    auto occupied = [&](int t) { return t == to || (t != from && t != victim && sq[t] != EMPTY); };
    int pawn = pawn_of_colour[them];
    // An enemy pawn attacks the king from the two squares beside this one; the captured pawn no
    // longer counts.
    int behind = king - pawn_forward[them];
    if ((behind + 1 != victim && sq[behind + 1] == pawn) || (behind - 1 != victim && sq[behind - 1] == pawn))
        return true;
    const int* list = b->pieces[them];
    for (int p = *list; p; p = *++list) {
        int delta = king - p + DELTA_BIAS;
        if (!(attack_mask[delta] & sq[p])) continue;
        int step = move_step[delta];
        int t = p + step;
        while (t != king && !occupied(t)) t += step;
        if (t == king) return true;
    }
    return false;
}

}  // namespace

// Appends moves to empty and enemy squares without asking whether the own king is left attacked.
// It does not reset the count, and en passant and castling are left to their own generators.
void generate_regular(MoveList* list, const Board* b) {
    const int* sq = b->squares;
    int us = b->turn, them_bit = colour_bit(us ^ 1);
    const int* pl = b->pieces[us];
    for (int from = *pl; from; from = *++pl) {
        int man = sq[from];
        int base = index_from_square[from] << 6;
        const int* d = piece_deltas[man];
        // QUEEN_BITS joins the bishop and rook bits, so this takes all three sliders.
        if (man & QUEEN_BITS) {
            for (; *d; d++) {
                int step = *d, t = from + step;
                // A ray needs no bounds test because the cells around the board are not EMPTY and
                // end it. They must not carry the enemy's colour bit either, or the test below
                // would add them as captures.
                for (; sq[t] == EMPTY; t += step) add(list, base | index_from_square[t]);
                if (sq[t] & them_bit) add(list, base | index_from_square[t]);
            }
        } else {
            for (; *d; d++) {
                int t = from + *d, v = sq[t];
                if (v == EMPTY || (v & them_bit)) add(list, base | index_from_square[t]);
            }
        }
    }
    int fwd = pawn_forward[us];
    const int* pp = b->pawns[us];
    for (int from = *pp; from; from = *++pp) {
        int t = from + fwd;
        if (sq[t - 1] & them_bit) add_pawn_move(list, from, t - 1);
        if (sq[t + 1] & them_bit) add_pawn_move(list, from, t + 1);
        if (sq[t] == EMPTY) {
            add_pawn_move(list, from, t);
            // The second square is looked at only after the first proved empty, so a two-step
            // cannot jump a man. It never promotes and can skip add_pawn_move.
            if (relative_rank(us, from) == RANK_2 && sq[t + fwd] == EMPTY) add(list, code_of(from, t + fwd));
        }
    }
}

namespace {

// Writes captures and their order values with the count in a register; the list's count is
// set once at the end.
struct CaptureSink {
    uint16_t* moves;
    int16_t* values;
    int count;
    void add(int code, int value) {
        if (count < MAX_MOVES) {
            moves[count] = uint16_t(code);
            values[count++] = int16_t(value);
        }
    }
    // Queen first, in the order the other generators write promotions. Taking a man, all four
    // have the capture's value.
    void add_promotions(int code, bool capture, int value) {
        add(code | MOVE_PROMOTE_QUEEN, capture ? value : promotion_value(4));
        add(code | MOVE_PROMOTE_KNIGHT, capture ? value : promotion_value(1));
        add(code | MOVE_PROMOTE_ROOK, capture ? value : promotion_value(3));
        add(code | MOVE_PROMOTE_BISHOP, capture ? value : promotion_value(2));
    }
};

// The order value of taking the man on index64 `to` with a man of type `mover_type`.
inline int capture_value_at(const int* sq, int to, int mover_type) {
    return capture_value(piece_type6[sq[square_from_index[to]]], mover_type);
}

// The first man on the ray: an own man (or the origin, for an empty ray) and an empty last
// square are no captures.
template <int D>
inline void ray_capture(CaptureSink& out, const int* sq, uint64_t occupied, uint64_t enemy, int origin, int base,
                        int mover_type) {
    const int first = ray_first(occupied, D, origin);
    if ((enemy >> first) & 1) out.add(base | first, capture_value_at(sq, first, mover_type));
}

}  // namespace

// Appends captures with their order values and all promotions, quiet ones included; together with
// generate_quiet this covers what generate_regular yields. En passant is not among them. The
// sink's count has to be written back to the list at each exit.
void generate_captures(MoveList* list, const Board* b) {
    const int* sq = b->squares;
    int us = b->turn;
    const uint64_t occupied = b->occupied;
    const uint64_t enemy = b->men[us ^ 1];
    CaptureSink out{list->moves, list->values, list->count};
    const int* pl = b->pieces[us];
    for (int from = *pl; from; from = *++pl) {
        int man = sq[from];
        int origin = index_from_square[from];
        int base = origin << 6;
        const int type = piece_type6[man];
        // Directions in the order of the pieces' step lists.
        if ((man & QUEEN_BITS) == QUEEN_BITS) {
            ray_capture<0>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<1>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<2>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<3>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<4>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<5>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<6>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<7>(out, sq, occupied, enemy, origin, base, type);
        } else if (man & BISHOP_BIT) {
            ray_capture<0>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<2>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<5>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<7>(out, sq, occupied, enemy, origin, base, type);
        } else if (man & ROOK_BIT) {
            ray_capture<1>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<3>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<4>(out, sq, occupied, enemy, origin, base, type);
            ray_capture<6>(out, sq, occupied, enemy, origin, base, type);
        } else {
            // Knight and king steps run in ascending index order: so do the bits.
            uint64_t targets =
                ((man & KNIGHT_BIT) ? step_attacks.knight[origin] : step_attacks.king[origin]) & enemy;
            for (; targets; targets &= targets - 1) {
                const int to = bit_first(targets);
                out.add(base | to, capture_value_at(sq, to, type));
            }
        }
    }
    // Pawns: most positions give none of them a capture or a promotion, so the pawns that have
    // one are found as a set first; the list is then walked for those only, in its order.
    uint64_t pawns = 0;
    for (const int* pp = b->pawns[us]; *pp; pp++) pawns |= uint64_t(1) << index_from_square[*pp];
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    constexpr uint64_t RANK_2_SET = 0xFFull << 8, RANK_7_SET = 0xFFull << 48;
    // Each capture term moves the pawns onto their target squares, keeps the hits and moves those
    // back to the pawns' own squares. A white pawn on e4 (28) with an enemy on d5 (35) goes 28 + 7
    // = 35 and back to 28. Masking file A stops a4 (24) from landing on h4 (31), and file H
    // likewise. Pawns one step from promotion are added whether blocked or not.
    const uint64_t busy = us == WHITE ? ((((pawns & ~FILE_A) << 7) & enemy) >> 7) |
                                            ((((pawns & ~FILE_H) << 9) & enemy) >> 9) | (pawns & RANK_7_SET)
                                      : ((((pawns & ~FILE_A) >> 9) & enemy) << 9) |
                                            ((((pawns & ~FILE_H) >> 7) & enemy) << 7) | (pawns & RANK_2_SET);
    if (busy == 0) {
        list->count = out.count;
        return;
    }
    int fwd = pawn_forward[us];
    const int* pp = b->pawns[us];
    for (int from = *pp; from; from = *++pp) {
        int origin = index_from_square[from];
        if (!((busy >> origin) & 1)) continue;
        int base = origin << 6;
        // Towards the lower index first, as the bits come.
        for (uint64_t targets = step_attacks.pawn[us][origin] & enemy; targets; targets &= targets - 1) {
            int to = bit_first(targets);
            const int value = capture_value_at(sq, to, 0);
            if (promotion_rank[square_from_index[to]])
                out.add_promotions(base | to, true, value);
            else
                out.add(base | to, value);
        }
        // A pawn one step from promotion can be in the set while blocked, so the square ahead is
        // still tested here.
        int t = from + fwd;
        if (relative_rank(us, from) == RANK_7 && sq[t] == EMPTY)
            out.add_promotions(base | index_from_square[t], false, 0);
    }
    list->count = out.count;
}

void generate_quiet(MoveList* list, const Board* b) {
    const int* sq = b->squares;
    int us = b->turn;
    const int* pl = b->pieces[us];
    for (int from = *pl; from; from = *++pl) {
        int man = sq[from];
        int base = index_from_square[from] << 6;
        const int* d = piece_deltas[man];
        if (man & QUEEN_BITS) {
            for (; *d; d++) {
                int step = *d;
                for (int t = from + step; sq[t] == EMPTY; t += step) add(list, base | index_from_square[t]);
            }
        } else {
            for (; *d; d++) {
                int t = from + *d;
                if (sq[t] == EMPTY) add(list, base | index_from_square[t]);
            }
        }
    }
    int fwd = pawn_forward[us];
    const int* pp = b->pawns[us];
    for (int from = *pp; from; from = *++pp) {
        int rank = relative_rank(us, from);
        int t = from + fwd;
        // Pushes to the last rank are promotions, which generate_captures already gives; adding
        // them here would list them twice.
        if (rank == RANK_7 || sq[t] != EMPTY) continue;
        add(list, code_of(from, t));
        if (rank == RANK_2 && sq[t + fwd] == EMPTY) add(list, code_of(from, t + fwd));
    }
}

namespace {
// Fischer Random castling: the squares both men cross, their destinations included, hold
// no one else; the king starts, passes and lands on no attacked square; and no rook or
// queen on the rank waits behind the castling rook for the king to arrive.
template <typename Sink>
void for_each_castling_960(const Board* b, Sink sink) {
    const int* sq = b->squares;
    const int us = b->turn, them = us ^ 1;
    for (int slot = 2 * us; slot < 2 * us + 2; slot++) {
        if (!(b->castle_rights & (1 << slot))) continue;
        const Move move = move_make(b->pieces[us][0], b->castle_rook[slot], MOVE_CASTLE);
        const CastleSquares c = castle_squares(b, move);
        const int king = c.king_from, king_to = c.king_to, rook = c.rook_from, rook_to = c.rook_to;
        const int low = std::min(std::min(king, king_to), std::min(rook, rook_to));
        const int high = std::max(std::max(king, king_to), std::max(rook, rook_to));
        bool free = true;
        // The range spans all four squares. With the king on b1 and the rook on a1 it runs from a1
        // to d1: the two men themselves are let through, c1 and d1 must be empty.
        for (int s = low; s <= high && free; s++) free = sq[s] == EMPTY || s == king || s == rook;
        if (!free) continue;
        // The king may have to move away from its rook's side, as from b1 to c1 with a rook on a1,
        // or not at all; then the loop tests its one square and stops.
        const int step = king_to > king ? 1 : -1;
        bool safe = true;
        for (int s = king;; s += step) {
            if (square_attacked(b, s, them)) safe = false;
            if (s == king_to || !safe) break;
        }
        if (!safe) continue;
        for (int dir = -1; dir <= 1 && safe; dir += 2) {
            for (int s = king_to + dir;; s += dir) {
                // Reads the rank as it will be: the rook on its new square, the old squares
                // vacated. rook_to is tested first because it can be the king's old square. With
                // king c1, rook b1 and an enemy rook on a1, the king stays on c1, the own rook
                // goes to d1, and the scan passes b1 and finds a1.
                const int man = s == rook_to ? ROOK_BIT : (s == king || s == rook) ? EMPTY : sq[s];
                if (man == EMPTY) continue;
                if (man != EDGE && (man & colour_bit(them)) && (man & ROOK_BIT)) safe = false;
                break;
            }
        }
        if (safe) sink(move);
    }
}

// The castling moves allowed by rights, free squares and an unattacked passing square.
template <typename Sink>
void for_each_castling(const Board* b, Sink sink) {
    if (b->chess960) {
        for_each_castling_960(b, sink);
        return;
    }
    const int* sq = b->squares;
    int rights = b->castle_rights;
    // The rights vouch for king and rook on their home squares, so only the gap is tested. An
    // attack on the king's destination is left to move_legal_test.
    if (b->turn == WHITE) {
        if ((rights & CASTLE_WHITE_SHORT) && sq[SQ_F1] == EMPTY && sq[SQ_G1] == EMPTY && !square_attacked(b, SQ_F1, BLACK))
            sink(move_make(SQ_E1, SQ_G1, MOVE_CASTLE));
        // Only the rook crosses b1, so that square has to be empty but may be attacked.
        if ((rights & CASTLE_WHITE_LONG) && sq[SQ_D1] == EMPTY && sq[SQ_C1] == EMPTY && sq[SQ_B1] == EMPTY &&
            !square_attacked(b, SQ_D1, BLACK))
            sink(move_make(SQ_E1, SQ_C1, MOVE_CASTLE));
    } else {
        if ((rights & CASTLE_BLACK_SHORT) && sq[SQ_F8] == EMPTY && sq[SQ_G8] == EMPTY && !square_attacked(b, SQ_F8, WHITE))
            sink(move_make(SQ_E8, SQ_G8, MOVE_CASTLE));
        if ((rights & CASTLE_BLACK_LONG) && sq[SQ_D8] == EMPTY && sq[SQ_C8] == EMPTY && sq[SQ_B8] == EMPTY &&
            !square_attacked(b, SQ_D8, WHITE))
            sink(move_make(SQ_E8, SQ_C8, MOVE_CASTLE));
    }
}
}  // namespace

void generate_castling(MoveList* list, const Board* b) {
    for_each_castling(b, [&](Move m) { add(list, m); });
}

// The capturing pawn stands beside the pawn to be taken, one rank behind ep_square: for a white
// capture on e6, on f5 or d5. Whether the own king gets exposed is left to move_legal_test.
void generate_en_passant(MoveList* list, const Board* b, int ep_square) {
    int us = b->turn;
    int pawn = pawn_of_colour[us];
    int behind = ep_square - pawn_forward[us];
    if (b->squares[behind + 1] == pawn) add(list, code_of(behind + 1, ep_square) | MOVE_EN_PASSANT);
    if (b->squares[behind - 1] == pawn) add(list, code_of(behind - 1, ep_square) | MOVE_EN_PASSANT);
}

// Starts the list afresh, unlike the partial generators it calls. The moves may still leave the
// own king attacked.
void generate_moves(MoveList* list, const Board* b) {
    list->count = 0;
    generate_regular(list, b);
    if (b->ep_square) generate_en_passant(list, b, b->ep_square);
    generate_castling(list, b);
}

// Appends quiet moves that check the enemy king, first by uncovering a slider, then by attacking
// directly. Promotions and castling are left out.
void generate_quiet_checks(MoveList* list, const Board* b) {
    const int* sq = b->squares;
    int us = b->turn, them = us ^ 1;
    int k = b->pieces[them][0];
    int fwd = pawn_forward[us];

    // Own men standing between one of our sliders and the enemy king.
    int candidates[16];
    const int candidate_count = board_line_blockers(b, us, k, candidates);

    for (int i = 0; i < candidate_count; i++) {
        int from = candidates[i];
        int man = sq[from];
        int line = line_step[from - k + DELTA_BIAS];
        if (man & PAWN_BITS) {
            int rank = relative_rank(us, from);
            int t = from + fwd;
            // One line test serves both pushes: unless the line is the file itself, the file
            // crosses it only on the pawn's own square.
            if (rank == RANK_7 || sq[t] != EMPTY || line_step[t - k + DELTA_BIAS] == line) continue;
            add(list, code_of(from, t));
            if (rank == RANK_2 && sq[t + fwd] == EMPTY) add(list, code_of(from, t + fwd));
        } else if (man & QUEEN_BITS) {
            // No line test here: a slider able to move along this line would already be attacking
            // the king, so each of its moves opens the line.
            int base = index_from_square[from] << 6;
            for (const int* d = piece_deltas[man]; *d; d++)
                for (int t = from + *d; sq[t] == EMPTY; t += *d) add(list, base | index_from_square[t]);
        } else {
            int base = index_from_square[from] << 6;
            for (const int* d = piece_deltas[man]; *d; d++) {
                int t = from + *d;
                // The own king can be the man in between as well, and unlike a knight it can step
                // along the line, which uncovers nothing.
                if (sq[t] == EMPTY && line_step[t - k + DELTA_BIAS] != line) add(list, base | index_from_square[t]);
            }
        }
    }

    // The empty squares from which a bishop (diagonals) or a rook (files and ranks) would
    // see the enemy king: along each ray from the king up to its first man.
    const uint64_t occupied = b->occupied;
    // Takes the whole ray, drops what lies beyond the first man and then the man himself. From a1
    // along the rank with a man on d1, b1 to h1 loses e1 to h1 and d1, leaving b1 and c1. The last
    // term keeps the final square of a ray that is empty to its end.
    auto open_ray = [occupied](int d, int origin) {
        const int first = ray_first(occupied, d, origin);
        return ray_tables.mask[d][origin] & ~ray_tables.mask[d][first] & ~(occupied & (uint64_t(1) << first));
    };
    const int king_index = index_from_square[k];
    uint64_t diagonal_checks = 0, straight_checks = 0;
    for (int d = 0; d < 8; d++) {
        if (ray_is_diagonal(d))
            diagonal_checks |= open_ray(d, king_index);
        else
            straight_checks |= open_ray(d, king_index);
    }

    // Slot 0 is the king, which can never give check itself.
    const int* pl = b->pieces[us] + 1;
    for (int from = *pl; from; from = *++pl) {
        bool candidate = false;
        for (int i = 0; i < candidate_count; i++) candidate |= candidates[i] == from;
        if (candidate) continue;
        int man = sq[from];
        int origin = index_from_square[from];
        int base = origin << 6;
        if (man & QUEEN_BITS) {
            const uint64_t checks =
                ((man & BISHOP_BIT) ? diagonal_checks : 0) | ((man & ROOK_BIT) ? straight_checks : 0);
            const uint64_t lines = ((man & BISHOP_BIT) ? ray_tables.lines[0][origin] : 0) |
                                   ((man & ROOK_BIT) ? ray_tables.lines[1][origin] : 0);
            if (!(lines & checks)) continue;
            for (const int* d = piece_deltas[man]; *d; d++) {
                const int dir = ray_tables.direction[*d + 17];
                // Most rays hold none of the checking squares: those need no look along them.
                if (!(ray_tables.mask[dir][origin] & checks)) continue;
                uint64_t hits = open_ray(dir, origin) & checks;
                // Nearest first: up the indices on rays 4..7, down them on rays 0..3.
                if (dir >= 4) {
                    for (; hits; hits &= hits - 1) add(list, base | bit_first(hits));
                } else {
                    while (hits) {
                        const int t = bit_last(hits);
                        add(list, base | t);
                        hits ^= uint64_t(1) << t;
                    }
                }
            }
        } else {
            // Knight steps run in ascending index order, as the bits come.
            uint64_t hits = step_attacks.knight[origin] & step_attacks.knight[king_index] & ~occupied;
            // A knight's step works both ways, so an empty square one step from the enemy king and
            // one step from the knight is a checking square.
            for (; hits; hits &= hits - 1) add(list, base | bit_first(hits));
        }
    }

    int pawn = pawn_of_colour[us];
    for (int side = 1; side >= -1; side -= 2) {
        // The square from which an own pawn attacks the king. For a black king on e5 and White to
        // move these are f4 and d4, the first reached from f3, or from f2 if f3 is empty.
        int target = k - fwd + side;
        if (sq[target] != EMPTY) continue;
        int from = target - fwd;
        if (sq[from] == pawn) {
            add(list, code_of(from, target));
        } else if (sq[from] == EMPTY && sq[from - fwd] == pawn && relative_rank(us, from - fwd) == RANK_2) {
            add(list, code_of(from - fwd, target));
        }
    }
}

// Castling moves two men at once, so the check is found by playing the move and looking. After
// make_move the turn has passed, so b->turn is the side whose king is tested. The board is
// restored before the move is added.
void add_if_check(MoveList* list, Board* b, Move move) {
    MoveUndo undo;
    make_move(b, move, &undo);
    int mover = b->turn ^ 1;
    bool check = square_attacked(b, b->pieces[b->turn][0], mover);
    unmake_move(b, move, &undo);
    if (check) add(list, move);
}

void generate_checks(MoveList* list, Board* b) {
    list->count = 0;
    generate_quiet_checks(list, b);
    // Collect first: add_if_check plays the move, which must not disturb the castling tests.
    Move castles[2];
    int n = 0;
    // A side has at most two castling moves, which is all the room there is.
    for_each_castling(b, [&](Move m) { castles[n++] = m; });
    for (int i = 0; i < n; i++) add_if_check(list, b, castles[i]);
}

// Answers the check described by info. With stop_at_first it returns 1 at the first answer and
// adds nothing; otherwise the moves are in the list and the result is 0, even when there are some.
// Without legal_only, king steps onto attacked squares and moves of pinned men are kept.
int generate_evasions(MoveList* list, const Board* b, const CheckInfo* info, bool legal_only,
                      bool stop_at_first) {
    list->count = 0;
    const int* sq = b->squares;
    int us = b->turn, them = us ^ 1;
    int them_bit = colour_bit(them);
    int k = b->pieces[us][0];
    int fwd = pawn_forward[us];

    // The square right behind the king on a slider's line stays attacked, but the king, still on
    // the board, hides it from the attack test, so these steps are skipped outright. A check
    // without a line has step 0, which matches no entry of the step list.
    int away0 = -info->steps[0], away1 = info->count > 1 ? -info->steps[1] : 0;
    int kbase = index_from_square[k] << 6;
    for (const int* d = piece_deltas[sq[k]]; *d; d++) {
        if (*d == away0 || *d == away1) continue;
        int t = k + *d, v = sq[t];
        if (v != EMPTY && !(v & them_bit)) continue;
        if (legal_only && square_attacked(b, t, them)) continue;
        if (stop_at_first) return 1;
        add(list, kbase | index_from_square[t]);
    }
    // Against two checkers no capture or block can help, so only the king's moves count.
    if (info->count != 1) return 0;

    int x = info->squares[0];
    int pawn = pawn_of_colour[us];
    // Every non-king answer goes through here: pinned men are dropped in legal mode.
    auto offer = [&](int from, int to, int kind) -> bool {
        // A pinned man can never answer a check: its pin line meets the checking line only at the
        // king.
        if (legal_only && piece_is_pinned(b, from)) return false;
        if (legal_only && kind == MOVE_EN_PASSANT && ep_exposes_king(b, from, to)) return false;
        if (stop_at_first) return true;
        if (kind == MOVE_PROMOTION)
            add_promotions(list, code_of(from, to));
        else
            add(list, code_of(from, to) | kind);
        return false;
    };
    auto pawn_kind = [&](int to) { return promotion_rank[to] ? int(MOVE_PROMOTION) : 0; };

    for (int side = 1; side >= -1; side -= 2) {
        int from = x - fwd + side;
        if (sq[from] == pawn && offer(from, x, pawn_kind(x))) return 1;
    }
    int ep = b->ep_square;
    // The pawn that just made a double step gives the check, so taking it in passing removes the
    // checker although the capture lands elsewhere.
    if (ep && x == (ep ^ 16)) {
        for (int side = 1; side >= -1; side -= 2) {
            int from = ep - fwd + side;
            if (sq[from] == pawn && offer(from, ep, MOVE_EN_PASSANT)) return 1;
        }
    }
    const int* pl = b->pieces[us] + 1;
    for (int from = *pl; from; from = *++pl)
        if (piece_reaches(sq, from, x) && offer(from, x, 0)) return 1;

    int step = info->steps[0];
    if (step != 0) {
        for (int t = k + step; t != x; t += step) {
            // The squares between are empty, so pawns can only block by a push. For t on the
            // fourth rank with an empty square behind it, a two-step from the second rank serves
            // too.
            int from = t - fwd;
            if (sq[from] == pawn) {
                if (offer(from, t, pawn_kind(t))) return 1;
            } else if (sq[from] == EMPTY && relative_rank(us, t) == RANK_4 && sq[from - fwd] == pawn) {
                if (offer(from - fwd, t, 0)) return 1;
            }
            pl = b->pieces[us] + 1;
            for (int p = *pl; p; p = *++pl)
                if (piece_reaches(sq, p, t) && offer(p, t, 0)) return 1;
        }
    }
    return 0;
}

// Expects a pseudo-legal move from a side that is not in check; then only a king step, en passant,
// castling or a pinned man can leave the king attacked. Checks are answered through
// generate_evasions instead.
bool move_legal_test(const Board* b, Move move) {
    int from = move_from_square(move), to = move_to_square(move);
    // One bit tells both special kinds from normal moves and promotions.
    if (move & MOVE_CASTLE) {
        if (move_kind(move) == MOVE_EN_PASSANT) return !ep_exposes_king(b, from, to);
        // Fischer Random castling was tested in full when generated.
        return b->chess960 || !square_attacked(b, to, b->turn ^ 1);
    }
    const int* sq = b->squares;
    int us = b->turn;
    if (sq[from] & KING_BIT) return !square_attacked(b, to, us ^ 1);
    int k = b->pieces[us][0];
    int line = line_step[k - from + DELTA_BIAS];
    if (line == 0 || !piece_is_pinned(b, from)) return true;
    // A pinned man may still move along its line: with the king on e1, a rook on e4 pinned from e8
    // may go to e6, whose step to the king is the same, but not to d4.
    return line_step[k - to + DELTA_BIAS] == line;
}
