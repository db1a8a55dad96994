// Draw recogniser: lowers the material draw multipliers where the placement of the
// men makes a known drawish ending (wrong rook-pawn bishop, a king blocking the
// pawns, rook and bishop endings with the defence in place).
#include "board/board.h"
#include "eval/eval.h"

namespace {

// Columns run from 4 to 11, and so do rows: a flip of 0 gives row 11, a flip of 15 gives row 4 (11
// ^ 15).
inline int promotion_square(int column, int c) { return 16 * (11 ^ rank_flip[c]) + column; }

// True when c has a bishop (not a queen) on a square of the given colour.
bool has_bishop_on_colour(const Board* b, int c, int colour) {
    // Slot 0 holds the king, so the scan starts at 1 and stops at the 0 that ends the list.
    for (int i = 1; b->pieces[c][i]; i++) {
        const int sq = b->pieces[c][i];
        if ((b->squares[sq] & QUEEN_BITS) == BISHOP_BIT && square_colour(sq) == colour) return true;
    }
    return false;
}

// List of a normalised KRPKR: strong king, rook, pawn, weak king, rook.
bool krpkr_is_draw(const int* list) {
    const int strong_king = list[0], strong_rook = list[1], pawn = list[2];
    const int weak_king = list[3], weak_rook = list[4];
    const int pawn_col = square_column(pawn);
    const int queening = promotion_square(pawn_col, WHITE);
    // This test must come first and return either way: a king on the queening square would also
    // pass the next test, which ignores where the weak rook stands.
    if (weak_king == queening) return square_column(weak_rook) > pawn_col;
    if (square_column(weak_king) == pawn_col && square_row(weak_king) > square_row(pawn)) return true;
    if (strong_rook == queening && square_rank(pawn) == 6 &&
        (weak_king == SQ_G7 || weak_king == SQ_H7) && square_column(weak_rook) == pawn_col) {
        // The further the strong king is from its pawn, the likelier the draw: at distance 2 it is
        // a draw only with the weak rook on rank 2 or below.
        const int d = square_distance(pawn, strong_king);
        if (square_rank(weak_rook) <= 2) return d > 1;
        return d > 2;
    }
    return false;
}

}  // namespace

// Lists the strong side's pieces and pawns, then the weak side's, kings first in each group, and
// mirrors the board so that the strong side plays up it with its first pawn on files a to d. The
// list needs room for every man plus the closing 0, which the returned count leaves out.
int endgame_normalise(const Board* b, int strong, int* list) {
    const int weak = strong ^ 1;
    int n = 0;
    for (int i = 0; b->pieces[strong][i]; i++) list[n++] = b->pieces[strong][i];
    for (int i = 0; b->pawns[strong][i]; i++) list[n++] = b->pawns[strong][i];
    for (int i = 0; b->pieces[weak][i]; i++) list[n++] = b->pieces[weak][i];
    for (int i = 0; b->pawns[weak][i]; i++) list[n++] = b->pawns[weak][i];
    list[n] = 0;
    int flip = 0;
    const int first_pawn = b->pawns[strong][0];
    // XOR with 15 mirrors a column within 4..11: 11 becomes 4, 8 becomes 7. The high four bits do
    // the same for rows.
    if (first_pawn && square_file(first_pawn) >= 4) flip ^= 0x0F;  // files e..h to d..a
    if (strong == BLACK) flip ^= 0xF0;                             // ranks 8..1 to 1..8
    for (int i = 0; i < n; i++) list[i] ^= flip;
    return n;
}

bool kbpkb_is_draw(const int* list) {
    const int strong_bishop = list[1], pawn = list[2], weak_king = list[3], weak_bishop = list[4];
    // A mirror changes the colour of both bishops' squares together, so the comparison still holds
    // after normalising.
    if (square_colour(strong_bishop) == square_colour(weak_bishop)) return false;
    // One square in front of the pawn that the weak bishop occupies or controls is enough for the
    // draw.
    for (int s = pawn + 16; square_on_board(s); s += 16) {
        if (s == weak_bishop) return true;
        // For a bishop on 0xA5 and s = 0x94 the difference is -17, a diagonal step. Other steps
        // are skipped first, because the walk below ends only on s or on the weak king.
        const int step = line_step[s - weak_bishop + DELTA_BIAS];
        if (step != -17 && step != -15 && step != 15 && step != 17) continue;
        // Only the weak king blocks the bishop's control of the square.
        int t = weak_bishop + step;
        while (t != s && t != weak_king) t += step;
        // A king standing on s itself does not count as a block, since the walk tests s first.
        if (t == s) return true;
    }
    return false;
}

// Writes draw_factor only where a rule matches, so the caller must have filled both entries
// beforehand.
void eval_draw_rules(const Board* b, const MaterialFacts* m, const PawnFacts* p, int draw_factor[2]) {
    if (!draw_rules_apply(m)) return;
    for (int c = 0; c < 2; c++) {
        const int o = c ^ 1;
        const int enemy_king = b->pieces[o][0];
        const int flags = m->side_flags[c];
        const int sq = p->single_file_square[c];
        if ((flags & SIDE_PAWNS_BISHOPS) && sq) {
            const int column = square_column(sq);
            if (column == 4 || column == 11) {
                const int queening = promotion_square(column, c);
                // The defending king must stand on the corner square or next to it, and no bishop
                // may cover that corner.
                if (square_distance(enemy_king, queening) <= 1 &&
                    !has_bishop_on_colour(b, c, square_colour(queening)))
                    draw_factor[c] = 0;
            }
        }
        if ((flags & SIDE_PAWNS_ONE_BISHOP) && sq && square_column(enemy_king) == square_column(sq) &&
            relative_rank(c, enemy_king) > relative_rank(c, sq) &&
            !has_bishop_on_colour(b, c, square_colour(enemy_king)))
            draw_factor[c] = 1;
        // Only the first pawn is looked at, and one beyond relative rank 5 keeps its factor even
        // with the king in front of it.
        if (flags & SIDE_KNIGHT_PAWN) {
            const int pawn = b->pawns[c][0];
            if (pawn && square_column(enemy_king) == square_column(pawn) &&
                relative_rank(c, enemy_king) > relative_rank(c, pawn) && relative_rank(c, pawn) <= 5)
                draw_factor[c] = 1;
        }
    }

    bool draw = false;
    // Room for 32 men and the closing 0.
    int list[34];
    switch (m->ending_kind) {
    case ENDING_KRPKR:
    case ENDING_KRKRP:
        // Each pair of colour-swapped endings shares one test, because normalising makes the side
        // with the pawn the strong one.
        endgame_normalise(b, m->ending_kind == ENDING_KRPKR ? WHITE : BLACK, list);
        draw = krpkr_is_draw(list);
        break;
    case ENDING_KBPKB:
    case ENDING_KBKBP:
        endgame_normalise(b, m->ending_kind == ENDING_KBPKB ? WHITE : BLACK, list);
        draw = kbpkb_is_draw(list);
        break;
    default:
        break;
    }
    if (draw) draw_factor[WHITE] = draw_factor[BLACK] = 1;
}
