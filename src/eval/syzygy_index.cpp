// Position to table index. Pieces are put in the order the table lists them, the board is
// mirrored so that the leading piece (or pawn) lies in the part the table covers, and then
// each group of pieces is numbered by combinations of the squares left to it.
#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "eval/syzygy_internal.h"

namespace {

// Numbers a position the way the table files do and fetches the value stored under that number.
// Square and combination tables built at compile time serve two moments. While a header is parsed,
// tb_groups_set gives each group of men a multiplier and the sub-table its size. Per probe,
// tb_table_value numbers each group, sums the numbers times those multipliers and passes the index
// to tb_decompress. Both must count a group in the same way, or indexes would overlap or run past
// the table.
constexpr int file_of(int s) { return s & 7; }
constexpr int rank_of(int s) { return s >> 3; }
constexpr int off_diagonal(int s) { return rank_of(s) - file_of(s); }  // > 0 above a1-h8
constexpr int flip_file(int s) { return s ^ 7; }
constexpr int flip_rank(int s) { return s ^ 56; }

struct IndexTables {
    int b1h1h7[64];      // squares below the a1-h8 diagonal: 0..27
    int a1d1d4[64];      // the a1-d1-d4 triangle: 0..9, diagonal squares last
    int kk[10][64];      // two kings, the first in the triangle: 0..461, -1 no position
    uint64_t binomial[SYZYGY_MEN_MAX][64];
    int pawn_map[64];    // a2..h7: larger nearer the edge and lower
    int lead_pawn_idx[6][64];
    int lead_pawns_size[6][4];
};

constexpr int distance1(int a, int b) { return a > b ? a - b : b - a; }
constexpr bool king_touch(int a, int b) {
    return distance1(file_of(a), file_of(b)) <= 1 && distance1(rank_of(a), rank_of(b)) <= 1;
}

constexpr IndexTables index_tables_build() {
    IndexTables t{};
    int code = 0;
    for (int s = 0; s < 64; s++)
        if (off_diagonal(s) < 0) t.b1h1h7[s] = code++;
    code = 0;
    int diagonal[4] = {}, diagonal_count = 0;
    for (int s = 0; s < 64; s++) {
        if (file_of(s) > 3 || rank_of(s) > 3) continue;
        if (off_diagonal(s) < 0) t.a1d1d4[s] = code++;
        else if (off_diagonal(s) == 0) diagonal[diagonal_count++] = s;
    }
    // Below the diagonal b1, c1, d1, c2, d2, d3 have taken 0..5; a1, b2, c3, d4 now take 6..9. The
    // factor 6 in the three-piece formula of tb_table_value counts on this split.
    for (int i = 0; i < diagonal_count; i++) t.a1d1d4[diagonal[i]] = code++;

    // Kings: the first in the triangle, the second anywhere not next to it; with the first on
    // the diagonal the second stays on or below it, and both on the diagonal come last.
    for (auto& row : t.kk)
        for (int& k : row) k = -1;
    int last[64][2] = {}, last_count = 0;
    code = 0;
    for (int idx = 0; idx < 10; idx++)
        for (int s1 = 0; s1 < 64; s1++) {
            // Squares outside the triangle hold 0 in a1d1d4, the same as b1, so the tests of file,
            // rank and diagonal are needed besides the number.
            if (file_of(s1) > 3 || rank_of(s1) > 3 || off_diagonal(s1) > 0 || t.a1d1d4[s1] != idx) continue;
            for (int s2 = 0; s2 < 64; s2++) {
                if (king_touch(s1, s2)) continue;
                if (off_diagonal(s1) == 0 && off_diagonal(s2) > 0) continue;
                if (off_diagonal(s1) == 0 && off_diagonal(s2) == 0) {
                    last[last_count][0] = idx;
                    last[last_count++][1] = s2;
                } else {
                    t.kk[idx][s2] = code++;
                }
            }
        }
    for (int i = 0; i < last_count; i++) t.kk[last[i][0]][last[i][1]] = code++;

    for (int k = 0; k < SYZYGY_MEN_MAX; k++)
        for (int n = 0; n < 64; n++)
            t.binomial[k][n] = k == 0 ? 1 : (n == 0 ? 0 : t.binomial[k - 1][n - 1] + t.binomial[k][n - 1]);

    int available = 47;
    for (int lead = 1; lead <= 5; lead++)
        for (int f = 0; f < 4; f++) {
            int idx = 0;
            for (int r = 1; r <= 6; r++) {
                const int s = 8 * r + f;
                if (lead == 1) {
                    // Set in the first round because the later rounds need it too: a2 gets 47, h2
                    // 46, a3 45 and so on to h7 36, then b2 35.
                    t.pawn_map[s] = available--;
                    t.pawn_map[flip_file(s)] = available--;
                }
                t.lead_pawn_idx[lead][s] = idx;
                // The other leading pawns have smaller pawn_map numbers than the first, so a
                // square takes as many indexes as there are ways to choose them: with two pawns,
                // a2 takes 0..46 and a3 starts at 47.
                idx += int(t.binomial[lead - 1][t.pawn_map[s]]);
            }
            t.lead_pawns_size[lead][f] = idx;
        }
    return t;
}
constexpr IndexTables tables = index_tables_build();
static_assert(tables.kk[9][63] >= 0 && tables.lead_pawns_size[1][0] == 6, "index tables");

// Small ranges in place: std::stable_sort may ask for a buffer, and a probe allocates nothing.
template <typename Less>
void sort_small(int* first, int* last, Less less) {
    for (int* i = first + 1; i < last; i++)
        for (int* j = i; j > first && less(*j, *(j - 1)); j--) std::swap(*j, *(j - 1));
}

}  // namespace

bool tb_groups_set(const TbTable* table, TbPairs* d, const int order[2], int file) {
    const int men = table->men;
    int n = 0;
    // This many first men form one group whatever their kinds; after them, equal neighbours share
    // a group. Four men with unique_pieces give lengths 3 and 1; without it, two equal men at the
    // end give 2 and 2.
    int first = table->has_pawns ? 0 : (table->unique_pieces ? 3 : 2);
    d->group_len[0] = 1;
    for (int i = 1; i < men; i++) {
        if (--first > 0 || d->pieces[i] == d->pieces[i - 1]) d->group_len[n]++;
        else d->group_len[++n] = 1;
    }
    d->group_len[++n] = 0;
    const bool both_pawns = table->has_pawns && table->pawns[1] > 0;
    if (table->has_pawns && (table->pawns[0] < 1 || table->pawns[0] > 5 || d->group_len[0] != table->pawns[0]))
        return false;
    if (both_pawns && d->group_len[1] != table->pawns[1]) return false;
    // The groups appear in the index in the table's own order.
    if (order[0] < 0 || order[0] >= n || (both_pawns && (order[1] < 0 || order[1] >= n || order[1] == order[0])))
        return false;
    int next = both_pawns ? 2 : 1;
    int free_squares = 64 - d->group_len[0] - (both_pawns ? d->group_len[1] : 0);
    uint64_t idx = 1;
    // A group's multiplier is the product of the sizes placed before it. For groups 2 and 2
    // without pawns and order[0] = 1, the second group has 1 and the first 1891 (pairs out of 62
    // squares), for 1891 * 462 = 873642 positions.
    for (int k = 0; next < n || k == order[0] || k == order[1]; k++) {
        if (k >= SYZYGY_MEN_MAX + 1) return false;
        if (k == order[0]) {
            d->group_idx[0] = idx;
            // 31332 is the sum of the four cases for three leading men in tb_table_value, 23436 +
            // 6944 + 784 + 168; 462 is the length of the kk numbering.
            idx *= table->has_pawns ? uint64_t(tables.lead_pawns_size[d->group_len[0]][file])
                                    : (table->unique_pieces ? 31332 : 462);
        } else if (both_pawns && k == order[1]) {
            d->group_idx[1] = idx;
            // Pawns have 48 squares to stand on, less those the leading pawns take.
            idx *= tables.binomial[d->group_len[1]][48 - d->group_len[0]];
        } else {
            if (free_squares < 0 || d->group_len[next] >= SYZYGY_MEN_MAX) return false;
            d->group_idx[next] = idx;
            idx *= tables.binomial[d->group_len[next]][free_squares];
            free_squares -= d->group_len[next++];
        }
    }
    d->group_idx[n] = idx;
    d->positions = idx;
    return true;
}

namespace {

// The distance in plies of a stored DTZ value, through the table's value map.
int dtz_value(const TbFile* file, int tb_file, int value, int wdl, bool* bad) {
    const TbPairs* d = &file->parts[0][tb_file];
    constexpr int WDL_MAP[5] = {1, 3, 0, 2, 0};  // by wdl + 2: loss, blessed, -, cursed, win
    if (d->flags & TB_DTZ_MAPPED) {
        const size_t at = d->map_at[WDL_MAP[wdl + 2]];
        const uint8_t* data = file->data;
        if (d->flags & TB_DTZ_WIDE) {
            const size_t entry = at + 2 + 2 * size_t(value);
            if (at == 0 || entry + 2 > file->size || value >= int(data[at] | data[at + 1] << 8)) return *bad = true, 0;
            value = data[entry] | data[entry + 1] << 8;
        } else {
            const size_t entry = at + 1 + size_t(value);
            if (at == 0 || entry >= file->size || value >= data[at]) return *bad = true, 0;
            value = data[entry];
        }
    }
    // Stored values count full moves unless a flag says plies; cursed wins and blessed losses are
    // doubled in any case. A stored 10 for a win gives 21, or 11 with TB_DTZ_WIN_PLIES.
    if ((wdl == 2 && !(d->flags & TB_DTZ_WIN_PLIES)) || (wdl == -2 && !(d->flags & TB_DTZ_LOSS_PLIES)) ||
        wdl == 1 || wdl == -1)
        value *= 2;
    return value + 1;
}

}  // namespace

// A result of 0 may be a draw or a failure, so the caller must look at *state, which each return
// path sets.
int tb_table_value(TbTable* table, const TbPosition* pos, uint32_t material, bool dtz, int wdl, TbProbe* state) {
    TbFile* file = dtz ? &table->dtz : &table->wdl;
    if (file->data == nullptr || file->damaged.load(std::memory_order_relaxed)) return *state = TB_FAIL, 0;
    // Tables are stored with their name's first side as white; a symmetric table holds white
    // to move only.
    const bool symmetric_black = table->key == table->key2 && pos->turn == 1;
    const bool flip = symmetric_black || material != table->key;
    // Turning the board swaps colours and ranks together: a white pawn on a2 (8) becomes a black
    // pawn on a7 (8 ^ 56 = 48).
    const uint8_t flip_colour = flip ? TB_BLACK : 0;
    const int flip_squares = flip ? 56 : 0;
    const int stm = (flip ? 1 : 0) ^ pos->turn;

    int squares[SYZYGY_MEN_MAX];
    uint8_t pieces[SYZYGY_MEN_MAX];
    int size = 0, lead_count = 0, tb_file = 0;
    uint64_t lead = 0;
    if (table->has_pawns) {
        // The bitboards are not turned, so the listed colour is turned instead. Sub-table [0][0]
        // serves here because the file is not known until the leading pawn is.
        const uint8_t pawn = uint8_t(file->parts[0][0].pieces[0] ^ flip_colour);
        lead = pos->by_colour[pawn >> 3] & pos->by_type[TB_PAWN];
        for (uint64_t b = lead; b != 0 && size < SYZYGY_MEN_MAX; b &= b - 1) squares[size++] = bit_first(b) ^ flip_squares;
        lead_count = size;
        if (lead_count == 0) return *state = TB_FAIL, 0;
        int best = 0;
        for (int i = 1; i < lead_count; i++)
            if (tables.pawn_map[squares[i]] > tables.pawn_map[squares[best]]) best = i;
        std::swap(squares[0], squares[best]);
        const int f = file_of(squares[0]);
        tb_file = f < 4 ? f : 7 - f;
    }
    const TbPairs* d = &file->parts[dtz ? 0 : stm][tb_file];
    // A DTZ sub-table holds one side to move; a position with the other to move gets
    // TB_CHANGE_STM, not a failure.
    if (dtz && (d->flags & TB_DTZ_STM) != stm && !(table->key == table->key2 && !table->has_pawns))
        return *state = TB_CHANGE_STM, 0;

    for (uint64_t b = (pos->by_colour[0] | pos->by_colour[1]) & ~lead; b != 0; b &= b - 1) {
        if (size >= SYZYGY_MEN_MAX) return *state = TB_FAIL, 0;
        const int s = bit_first(b);
        squares[size] = s ^ flip_squares;
        pieces[size++] = uint8_t(pos->piece[s] ^ flip_colour);
    }
    if (size != table->men) return *state = TB_FAIL, 0;
    for (int i = lead_count; i < size - 1; i++)
        for (int j = i + 1; j < size; j++)
            if (d->pieces[i] == pieces[j]) {
                std::swap(pieces[i], pieces[j]);
                std::swap(squares[i], squares[j]);
                break;
            }
    for (int i = lead_count; i < size; i++)
        if (pieces[i] != d->pieces[i]) return *state = TB_FAIL, 0;  // not this table's men

    if (file_of(squares[0]) > 3)
        for (int i = 0; i < size; i++) squares[i] = flip_file(squares[i]);

    uint64_t idx;
    const IndexTables& t = tables;
    if (table->has_pawns) {
        idx = uint64_t(t.lead_pawn_idx[lead_count][squares[0]]);
        if (lead_count > 1)
            sort_small(squares + 1, squares + lead_count,
                       [](int a, int b) { return tables.pawn_map[a] < tables.pawn_map[b]; });
        // The i-th further pawn, in rising pawn_map order, adds binomial[i] of its number: pawns
        // on a2 and a3 give 0 + 45.
        for (int i = 1; i < lead_count; i++) idx += t.binomial[i][t.pawn_map[squares[i]]];
    } else {
        if (rank_of(squares[0]) > 3)
            for (int i = 0; i < size; i++) squares[i] = flip_rank(squares[i]);
        // The first leading man off the diagonal decides. Those before it lie on the diagonal and
        // would not move, so the reflection can start at i; a2 (8) becomes b1 (1).
        for (int i = 0; i < d->group_len[0]; i++) {
            if (off_diagonal(squares[i]) == 0) continue;
            if (off_diagonal(squares[i]) > 0)
                for (int j = i; j < size; j++) squares[j] = ((squares[j] >> 3) | (squares[j] << 3)) & 63;
            break;
        }
        if (table->unique_pieces) {
            const int adjust1 = squares[1] > squares[0];
            const int adjust2 = (squares[2] > squares[0]) + (squares[2] > squares[1]);
            // Four cases, by how many men lie on the diagonal before one leaves it, fill 0..23435,
            // 23436..30379, 30380..31163 and 31164..31331. Men on c1, f1 and a1 give (1 * 63 + 5 -
            // 1) * 62 + 0 = 4154; the adjustments leave out squares already taken.
            if (off_diagonal(squares[0]))
                idx = (uint64_t(t.a1d1d4[squares[0]]) * 63 + uint64_t(squares[1] - adjust1)) * 62 +
                      uint64_t(squares[2] - adjust2);
            else if (off_diagonal(squares[1]))
                idx = (6 * 63 + uint64_t(rank_of(squares[0])) * 28 + uint64_t(t.b1h1h7[squares[1]])) * 62 +
                      uint64_t(squares[2] - adjust2);
            else if (off_diagonal(squares[2]))
                idx = 6 * 63 * 62 + 4 * 28 * 62 + uint64_t(rank_of(squares[0])) * 7 * 28 +
                      uint64_t(rank_of(squares[1]) - adjust1) * 28 + uint64_t(t.b1h1h7[squares[2]]);
            else
                idx = 6 * 63 * 62 + 4 * 28 * 62 + 4 * 7 * 28 + uint64_t(rank_of(squares[0])) * 7 * 6 +
                      uint64_t(rank_of(squares[1]) - adjust1) * 6 + uint64_t(rank_of(squares[2]) - adjust2);
        } else {
            const int k = t.kk[t.a1d1d4[squares[0]]][squares[1]];
            if (k < 0) return *state = TB_FAIL, 0;  // kings side by side: no position
            idx = uint64_t(k);
        }
    }
    idx *= d->group_idx[0];

    // The other groups, each by the combination of its squares among those left to it.
    int* group = squares + d->group_len[0];
    // True for the group just after the leading pawns when it is the other side's pawns: they
    // cannot stand on the first rank, so 8 is taken off and a2 counts as 0.
    bool remaining_pawns = table->has_pawns && table->pawns[1] > 0;
    for (int next = 1; d->group_len[next] != 0; next++) {
        const int len = d->group_len[next];
        if (group + len > squares + size) return *state = TB_FAIL, 0;
        sort_small(group, group + len, [](int a, int b) { return a < b; });
        uint64_t n = 0;
        // Each square is first lowered by the taken squares below it: 20 with 5 and 30 taken
        // becomes 19. Sorted, each set then has its own number: 3 and 5 give C(3,1) + C(5,2) = 3 +
        // 10 = 13.
        for (int i = 0; i < len; i++) {
            int adjust = 0;
            for (const int* s = squares; s < group; s++) adjust += group[i] > *s;
            const int at = group[i] - adjust - 8 * remaining_pawns;
            if (at < 0 || at >= 64) return *state = TB_FAIL, 0;
            n += t.binomial[i + 1][at];
        }
        remaining_pawns = false;
        idx += n * d->group_idx[next];
        group += len;
    }
    // The men were matched to the table above, so an index past its end is blamed on the file,
    // which is switched off.
    if (idx >= d->positions) {
        tb_file_damaged(table, file);
        return *state = TB_FAIL, 0;
    }
    const int value = tb_decompress(file, d, idx);
    if (value < 0) {
        tb_file_damaged(table, file);
        return *state = TB_FAIL, 0;
    }
    *state = TB_OK;
    if (!dtz) {
        // Stored 0..4 stands for -2..2, but a 12-bit leaf can hold up to 4095.
        if (value > 4) {
            tb_file_damaged(table, file);
            return *state = TB_FAIL, 0;
        }
        return value - 2;
    }
    bool bad = false;
    const int v = dtz_value(file, tb_file, value, wdl, &bad);
    if (bad) {
        tb_file_damaged(table, file);
        return *state = TB_FAIL, 0;
    }
    return v;
}
