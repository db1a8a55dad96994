// The board's self-test: every field that make and unmake keep up to date, compared with
// a rebuild from the squares.
#include <algorithm>

#include "board/board.h"

namespace {

// Both lengths are deduced as one N, so arrays of different sizes do not compile.
template <typename T, int N>
bool same(const T (&a)[N], const T (&b)[N]) {
    return std::equal(a, a + N, b);
}

// The same squares in both lists, in any order (moves reorder them).
bool same_set(const int* a, const int* b, int count) {
    // Room for the longest list, 16 pieces and its closing zero. Sorting copies leaves the board's
    // own order alone, and a square listed twice still shows up as a difference.
    int x[17], y[17];
    std::copy(a, a + count, x);
    std::copy(b, b + count, y);
    std::sort(x, x + count);
    std::sort(y, y + count);
    return std::equal(x, x + count, y);
}

}  // namespace

// Returns the name of the first field that disagrees, or nullptr when all agree. Nothing on the
// board is changed.
const char* board_check(const Board* board) {
    const Board& a = *board;
    const int* sq = a.squares;
    // Rebuilt here from the squares alone (not by the FEN reader's routine, which also rejects
    // positions a pseudo-legal move may reach, such as the mover's king left in check).
    int material[2] = {0, 0}, piece_count[2] = {0, 0}, pawn_count[2] = {0, 0}, kind_count[12] = {};
    int pieces[2][17], pawns[2][9];
    int pawn_files[2][16] = {};
    uint64_t occupied = 0, men[2] = {0, 0}, pawn_key = 0, material_key = 0;
    int opening = 0, endgame = 0;
    for (Index64 i = 0; i < 64; i++) {
        const Square s = square_from_index[i];
        const int man = sq[s];
        if (man == EMPTY) continue;
        const int kind = piece_kind12[man];
        // Must come before `kind` is used as an index into the tables below.
        if (kind < 0) return "squares";
        const int c = (man & WHITE_BIT) ? WHITE : BLACK;
        occupied |= uint64_t(1) << i;
        men[c] |= uint64_t(1) << i;
        kind_count[kind]++;
        opening += piece_square_table.value[kind][i].opening;
        endgame += piece_square_table.value[kind][i].endgame;
        if (man & PAWN_BITS) {
            // Tested before the write, so a ninth pawn ends the check instead of overrunning the
            // local list.
            if (pawn_count[c] == 8) return "pawn_count";
            pawns[c][pawn_count[c]++] = s;
            pawn_files[c][square_column(s)] |= 1 << relative_rank(c, s);
            pawn_key ^= piece_key(kind, i);
            material[c] += 100;
        } else {
            if (piece_count[c] == 16) return "piece_count";
            pieces[c][piece_count[c]++] = s;
            if (!(man & KING_BIT)) material[c] += piece_value[man];
        }
    }
    // Depends only on how many men of each kind there are: three of kind 2 mix in entries 32, 33
    // and 34, wherever they stand.
    for (int k = 0; k < 12; k++)
        for (int n = 0; n < kind_count[k]; n++) material_key ^= polyglot_randoms[16 * k + n];

    // The counts are compared before the lists: once they match the rebuilt ones, they are at most
    // 16 pieces and 8 pawns, which bounds every list access below.
    if (!same(a.material, material)) return "material";
    if (!same(a.piece_count, piece_count)) return "piece_count";
    if (!same(a.pawn_count, pawn_count)) return "pawn_count";
    if (a.total_count != piece_count[0] + piece_count[1] + pawn_count[0] + pawn_count[1]) return "total_count";
    if (!same(a.kind_count, kind_count)) return "kind_count";
    for (int c = 0; c < 2; c++)
        if (!same(a.pawn_files[c], pawn_files[c])) return "pawn_files";
    if (a.occupied != occupied) return "occupied";
    if (!same(a.men, men)) return "men";
    if (a.pst_opening != opening || a.pst_endgame != endgame) return "piece-square sums";
    if (a.key != board_key(board)) return "key";
    if (a.pawn_key != pawn_key) return "pawn_key";
    if (a.material_key != material_key) return "material_key";
    for (int c = 0; c < 2; c++) {
        const int n = a.piece_count[c], p = a.pawn_count[c];
        // The count is tested first, so an empty list is never read.
        if (n < 1 || !(sq[a.pieces[c][0]] & KING_BIT)) return "king not first";
        if (a.pieces[c][n] != 0 || a.pawns[c][p] != 0) return "list end";
        if (!same_set(a.pieces[c], pieces[c], n)) return "pieces";
        if (!same_set(a.pawns[c], pawns[c], p)) return "pawns";
        // Pieces and pawns are numbered separately, each from 0, so an index has meaning only
        // together with the kind of man on its square.
        for (int i = 0; i < n; i++)
            if (a.list_index[a.pieces[c][i]] != i) return "list_index of a piece";
        for (int i = 0; i < p; i++)
            if (a.list_index[a.pawns[c][i]] != i) return "list_index of a pawn";
    }
    int listed = 0;
    // The listed men are distinct and have passed the index test, so a surplus here means an index
    // left on some other square: with 32 men, one such leftover gives 33.
    for (int s = 0; s < 256; s++) listed += a.list_index[s] >= 0;
    if (listed != a.total_count) return "stale list_index";
    return nullptr;
}
