// Delta tables and the attack, check and pin tests built on them.
#include "board/board.h"

// Answers whether a square is attacked, who gives check and which men stand pinned or block a
// line, mostly from tables indexed by the difference of two frame squares. In the 16-wide frame
// every file and rank offset has its own difference, so one entry serves all pairs of squares that
// far apart. distance_table_init must run before attack_tables_init, which reads king_distance;
// the ray and step bitboards are built at compile time and need no call. The tables give geometry
// only, so the tests then walk board->squares, where the non-empty edge stops a walk.
int king_distance[DELTA_TABLE_SIZE];
// Unit step from the first square towards the second, 0 when they share no rank, file or diagonal.
int line_step[DELTA_TABLE_SIZE];
// As line_step, but a knight's difference holds its whole jump.
int move_step[DELTA_TABLE_SIZE];
// Type bits of the men that could attack across this difference on an empty board; pawn bits
// differ by colour because their direction does.
int attack_mask[DELTA_TABLE_SIZE];
int line_mask[35];
int approach_kind[256];
// Indexed by king minus piece: offsets from the piece to squares next to the king that it could
// move to on an empty board.
int king_approach[4][DELTA_TABLE_SIZE][4];
int king_approach_count[4][DELTA_TABLE_SIZE];

namespace {

constexpr RayTables make_ray_tables() {
    RayTables t{};
    for (int i = 0; i < 35; i++) t.direction[i] = -1;
    for (int d = 0; d < 8; d++) {
        const int step = queen_steps[d];
        t.direction[step + 17] = int8_t(d);
        for (int i = 0; i < 64; i++) {
            // Starting at the origin makes stop the origin's own bit when the ray is empty, so
            // ray_first never scans an empty set.
            int last = i;
            int passed = 0;
            for (int sq = index_to_square(i) + step; square_on_board(sq); sq += step) {
                const int j = square_to_index(sq);
                t.mask[d][i] |= uint64_t(1) << j;
                // Counts the squares already passed: from a1, b1 gets 0 and d1 gets 2. Pairs on no
                // common line also hold 0, so 0 alone does not mean adjacent.
                t.between_count[i][j] = uint8_t(passed++);
                t.lines[ray_is_diagonal(d) ? 0 : 1][i] |= uint64_t(1) << j;
                last = j;
            }
            t.stop[d][i] = uint64_t(1) << last;
        }
    }
    return t;
}

constexpr StepTables make_step_attacks() {
    StepTables t{};
    auto bit = [](int sq) { return uint64_t(1) << square_to_index(sq); };
    for (int i = 0; i < 64; i++) {
        const int from = index_to_square(i);
        for (int k = 0; k < 8; k++) {
            if (square_on_board(from + knight_steps[k])) t.knight[i] |= bit(from + knight_steps[k]);
            if (square_on_board(from + queen_steps[k])) t.king[i] |= bit(from + queen_steps[k]);
        }
        for (int c = 0; c < 2; c++)
            for (int side = -1; side <= 1; side += 2) {
                // A white pawn on e2 (88) gives 103 and 105, d3 and f3; for a pawn on the a or h
                // file one side falls off the board and is dropped.
                const int to = from + (c == WHITE ? 16 : -16) + side;
                if (square_on_board(to)) t.pawn[c][i] |= bit(to);
            }
    }
    return t;
}

}  // namespace

constexpr RayTables ray_tables = make_ray_tables();
constexpr StepTables step_attacks = make_step_attacks();

namespace {

// Many square pairs share a difference, so repeats are skipped and the first two distinct offsets
// win. An offset can leave the board for another pair: a bishop at difference -2 gets 15 from
// a1/c1 and -17 from a2/c2, yet -17 from c1 is off the board.
void approach_offer(int kind, int delta, int offset) {
    int* list = king_approach[kind][delta + DELTA_BIAS];
    int& count = king_approach_count[kind][delta + DELTA_BIAS];
    for (int i = 0; i < count; i++)
        if (list[i] == offset) return;
    if (count < 2) list[count++] = offset;
}

void approach_slider(int kind, const int* steps, int king, int piece) {
    for (; *steps; steps++) {
        for (int t = piece + *steps; square_on_board(t); t += *steps) {
            // Only the first square beside the king counts in each direction: king e1 and rook e5
            // give e2, offset -48.
            if (king_distance[king - t + DELTA_BIAS] == 1) {
                approach_offer(kind, king - piece, t - piece);
                break;
            }
        }
    }
}

}  // namespace

void distance_table_init() {
    for (int i = 0; i < DELTA_TABLE_SIZE; i++) king_distance[i] = -1;
    for (int df = -7; df <= 7; df++)
        for (int dr = -7; dr <= 7; dr++) {
            int af = df < 0 ? -df : df, ar = dr < 0 ? -dr : dr;
            // The larger of the two offsets is the number of king steps: 3 files and -2 ranks give
            // 3. Differences no two board squares can have, such as 8, keep -1.
            king_distance[16 * dr + df + DELTA_BIAS] = af > ar ? af : ar;
        }
}

void attack_tables_init() {
    for (int i = 0; i < DELTA_TABLE_SIZE; i++) line_step[i] = move_step[i] = attack_mask[i] = 0;
    for (int i = 0; i < 35; i++) line_mask[i] = 0;
    attack_mask[-17 + DELTA_BIAS] |= BLACK_PAWN_BIT;
    attack_mask[-15 + DELTA_BIAS] |= BLACK_PAWN_BIT;
    attack_mask[15 + DELTA_BIAS] |= WHITE_PAWN_BIT;
    attack_mask[17 + DELTA_BIAS] |= WHITE_PAWN_BIT;
    for (const int* n = knight_steps; *n; n++) {
        const int d = *n;
        // With the whole jump as step, piece_reaches lands on the target at once and never looks
        // at squares between.
        move_step[d + DELTA_BIAS] = d;
        attack_mask[d + DELTA_BIAS] |= KNIGHT_BIT;
    }
    // The queen carries both slider bits, so it is covered by these two.
    auto add_slider = [](const int* steps, int bit) {
        for (; *steps; steps++) {
            const int s = *steps;
            line_mask[s + 17] |= bit;
            // Seven steps are the longest line on the board; 7 * 17 = 119 is just the last entry
            // of the tables.
            for (int k = 1; k <= 7; k++) {
                line_step[k * s + DELTA_BIAS] = move_step[k * s + DELTA_BIAS] = s;
                attack_mask[k * s + DELTA_BIAS] |= bit;
            }
        }
    };
    add_slider(bishop_steps, BISHOP_BIT);
    add_slider(rook_steps, ROOK_BIT);
    // Neighbouring squares already have their move_step from the sliders, so the king needs only
    // its bit.
    for (const int* q = queen_steps; *q; q++) attack_mask[*q + DELTA_BIAS] |= KING_BIT;

    // Pawns, kings, empty and edge squares keep -1; the edge code equals the bare knight bit, but
    // only codes with a colour are set below.
    for (int code = 0; code < 256; code++) approach_kind[code] = -1;
    for (int colour = 0; colour < 2; colour++) {
        approach_kind[KNIGHT_BIT | colour_bit(colour)] = 0;
        approach_kind[BISHOP_BIT | colour_bit(colour)] = 1;
        approach_kind[ROOK_BIT | colour_bit(colour)] = 2;
        approach_kind[QUEEN_BITS | colour_bit(colour)] = 3;
    }
    for (int kind = 0; kind < 4; kind++)
        for (int d = 0; d < DELTA_TABLE_SIZE; d++) {
            king_approach_count[kind][d] = 0;
            for (int i = 0; i < 4; i++) king_approach[kind][d][i] = 0;
        }
    for (int king = 0; king < 256; king++) {
        if (!square_on_board(king)) continue;
        for (int piece = 0; piece < 256; piece++) {
            if (!square_on_board(piece)) continue;
            for (const int* n = knight_steps; *n; n++) {
                int t = piece + *n;
                // The board test must come first: king_distance is only indexable for differences
                // between board squares.
                if (square_on_board(t) && king_distance[king - t + DELTA_BIAS] == 1)
                    approach_offer(0, king - piece, *n);
            }
            approach_slider(1, bishop_steps, king, piece);
            approach_slider(2, rook_steps, king, piece);
            approach_slider(3, queen_steps, king, piece);
        }
    }
    // The lists were zero-filled, so each already ends with 0 after its last offset.
}

bool square_attacked(const Board* board, int square, int colour) {
    const int* sq = board->squares;
    int pawn = pawn_of_colour[colour];
    // Looks back from the target to where a capturing pawn would stand: for white and e4 (120)
    // these are d3 (103) and f3 (105).
    int behind = square - pawn_forward[colour];
    if (sq[behind + 1] == pawn || sq[behind - 1] == pawn) return true;
    // Starts at entry 0, the king, so squares next to it count as attacked.
    const int* list = board->pieces[colour];
    for (int from = *list; from; from = *++list)
        if (piece_reaches(sq, from, square)) return true;
    return false;
}

int board_checkers(const Board* board, CheckInfo* info) {
    const int* sq = board->squares;
    int us = board->turn, them = us ^ 1;
    int king = board->pieces[us][0];
    int count = 0;
    // Legal positions have at most two checkers; the record never takes a third.
    int pawn = pawn_of_colour[them];
    int behind = king - pawn_forward[them];
    if (sq[behind + 1] == pawn) {
        info->squares[count] = behind + 1;
        info->steps[count++] = 0;
    }
    if (sq[behind - 1] == pawn) {
        info->squares[count] = behind - 1;
        info->steps[count++] = 0;
    }
    // Skips entry 0, the king, which cannot give check.
    const int* list = board->pieces[them] + 1;
    for (int from = *list; from && count < 2; from = *++list) {
        int delta = king - from + DELTA_BIAS;
        int man = sq[from];
        if (!(attack_mask[delta] & man)) continue;
        if (man & QUEEN_BITS) {
            int step = line_step[delta];
            int t = from + step;
            while (sq[t] == EMPTY) t += step;
            // The walk met another man first, so the line is blocked.
            if (t != king) continue;
            info->squares[count] = from;
            // step runs from the checker to the king; the record wants the opposite direction.
            info->steps[count++] = -step;
        } else {
            info->squares[count] = from;
            info->steps[count++] = 0;
        }
    }
    info->squares[count] = 0;
    info->steps[count] = 0;
    info->count = count;
    return count;
}

bool piece_is_pinned(const Board* board, int square) {
    const int* sq = board->squares;
    int us = board->turn;
    if (!(sq[square] & colour_bit(us))) return false;
    int king = board->pieces[us][0];
    int step = line_step[king - square + DELTA_BIAS];
    // Also covers the king's own square, whose difference 0 has no step.
    if (step == 0) return false;
    int t = square + step;
    while (sq[t] == EMPTY) t += step;
    if (t != king) return false;
    t = square - step;
    while (sq[t] == EMPTY) t -= step;
    int man = sq[t];
    // An edge square has no colour bit and fails here. line_mask then demands a slider that moves
    // along this line, so a rook on a diagonal does not pin.
    return (man & colour_bit(us ^ 1)) && (man & line_mask[step + 17]);
}

int board_line_blockers(const Board* board, int slider_colour, int king, int* out) {
    const int* sq = board->squares;
    const int own_bit = colour_bit(board->turn);
    int count = 0;
    const int* list = board->pieces[slider_colour] + 1;
    for (int from = *list; from; from = *++list) {
        int man = sq[from];
        int delta = king - from + DELTA_BIAS;
        if (!(man & QUEEN_BITS) || !(attack_mask[delta] & man)) continue;
        int step = line_step[delta];
        int t = from + step;
        while (sq[t] == EMPTY) t += step;
        // Drops lines whose first man is the other side's or the king itself, which the slider
        // then already attacks.
        if (!(sq[t] & own_bit) || t == king) continue;
        int blocker = t;
        t += step;
        while (sq[t] == EMPTY) t += step;
        // Reaching the king from the blocker proves it stands alone. No square is listed twice,
        // since only the nearest man behind it can be the slider.
        if (t == king && count < 16) out[count++] = blocker;
    }
    return count;
}
