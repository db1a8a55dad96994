// Pawn structure: scores and facts that depend only on the pawns, computed
// once per pawn configuration and cached by pawn_key.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "base/base.h"

// Scores pawn structure for both colours and records facts that the piece and passed pawn terms
// read later, such as passed files, weak files and pawns by square colour. Each file's pawns are
// an 8-bit mask of rows, so questions about what stands ahead, behind or beside become lookups in
// the tables built by pawn_masks_init, which must run before any pawn_compute. pawn_params_read
// sets the weight and rank scale and drops the table, and pawn_table_init allocates it again.
// pawn_entry serves a cached entry or has pawn_compute refill it.
uint8_t pawn_row_bit[16];
uint8_t pawn_rows_below[16];
uint8_t pawn_rows_at_or_below[16];
uint8_t pawn_rows_above[16];
uint8_t pawn_rows_at_or_above[16];
uint8_t pawn_rows_next1[16];
uint8_t pawn_rows_next2[16];
uint8_t pawn_rows_next3[16];
uint8_t pawn_mask_lowest_row[256];
uint8_t pawn_mask_highest_row[256];
uint8_t pawn_mask_count[256];
uint8_t pawn_mask_mirror[256];

// In 256ths, so 256 leaves the score unchanged.
int pawn_structure_weight = 256;
int passer_rank_scale[9];

namespace {
}  // namespace

void pawn_masks_init() {
    for (int row = 0; row < 16; row++)
        pawn_row_bit[row] = (row >= 4 && row <= 11) ? uint8_t(1u << (row - 4)) : 0;
    for (int row = 0; row < 16; row++) {
        unsigned below = 0, above = 0;
        for (int other = 0; other < 16; other++) {
            if (other < row) below |= pawn_row_bit[other];
            if (other > row) above |= pawn_row_bit[other];
        }
        pawn_rows_below[row] = uint8_t(below);
        pawn_rows_at_or_below[row] = uint8_t(below | pawn_row_bit[row]);
        pawn_rows_above[row] = uint8_t(above);
        pawn_rows_at_or_above[row] = uint8_t(above | pawn_row_bit[row]);
        auto ahead = [row](int n) {
            unsigned bits = 0;
            for (int step = 1; step <= n && row + step < 16; step++) bits |= pawn_row_bit[row + step];
            return uint8_t(bits);
        };
        pawn_rows_next1[row] = ahead(1);
        pawn_rows_next2[row] = ahead(2);
        pawn_rows_next3[row] = ahead(3);
    }
    for (int mask = 0; mask < 256; mask++) {
        // An empty mask keeps lowest 11 and highest 3. The 3 lies off the board, which lets
        // eval_passers notice a file without a pawn.
        int lowest = 11, highest = 3, count = 0, mirror = 0;
        // Going from the top bit down, the first hit fixes the highest row and the last one leaves
        // the lowest. The mirror turns rows seen by one colour into rows seen by the other: bit 1
        // becomes bit 6.
        for (int bit = 7; bit >= 0; bit--) {
            if (mask & (1 << bit)) {
                lowest = bit + 4;
                if (highest == 3) highest = bit + 4;
                count++;
                mirror |= 1 << (7 - bit);
            }
        }
        pawn_mask_lowest_row[mask] = uint8_t(lowest);
        pawn_mask_highest_row[mask] = uint8_t(highest);
        pawn_mask_count[mask] = uint8_t(count);
        pawn_mask_mirror[mask] = uint8_t(mirror);
    }
}

void pawn_params_read() {
    pawn_structure_weight = percent_weight(option_int("Pawn Structure"));
    // Indexed by rank counted from 1, in 256ths: nothing up to rank 3, the full amount on rank 7.
    static const int scale[9] = {0, 0, 0, 0, 26, 77, 154, 256, 0};
    for (int r = 0; r < 9; r++) passer_rank_scale[r] = scale[r];
    // Entries scored with another weight must never be served again.
    std::free(pawn_table.entries);
    pawn_table = {nullptr, 0, 0};
    eval_cache_clear();
}

void pawn_table_init() {
    std::free(pawn_table.entries);
    pawn_table.count = 16384;
    pawn_table.mask = 16383;
    pawn_table.entries = static_cast<PawnFacts*>(my_malloc(16384 * sizeof(PawnFacts)));
    pawn_table_clear();
}

void pawn_table_clear() {
    if (pawn_table.entries != nullptr)
        std::memset(pawn_table.entries, 0, pawn_table.count * sizeof(PawnFacts));
}

namespace {

// Penalties by file a..h.
constexpr int doubled_opening[8] = {10, 10, 10, 12, 12, 10, 10, 10};
constexpr int doubled_endgame[8] = {18, 18, 18, 20, 20, 18, 18, 18};
constexpr int isolated_opening[8] = {8, 9, 10, 12, 12, 10, 9, 8};
constexpr int isolated_open_opening[8] = {18, 19, 20, 22, 22, 20, 19, 18};
constexpr int isolated_endgame[8] = {18, 19, 20, 22, 22, 20, 19, 18};
constexpr int backward_opening[8] = {6, 7, 8, 10, 10, 8, 7, 6};
constexpr int backward_open_opening[8] = {12, 14, 16, 18, 18, 16, 14, 12};
constexpr int backward_endgame[8] = {8, 9, 10, 12, 12, 10, 9, 8};


}  // namespace

void pawn_compute(const Board* board, PawnFacts* facts) {
    int op[2] = {0, 0};
    int eg[2] = {0, 0};
    // The slot may still hold another configuration, and the loop below only adds bits and counts,
    // so everything must start at zero. The shelter fields are merely reset here.
    std::memset(facts->second_rank, 0, sizeof facts->second_rank);
    std::memset(facts->passed_files, 0, sizeof facts->passed_files);
    std::memset(facts->single_file_square, 0, sizeof facts->single_file_square);
    std::memset(facts->weak_files, 0, sizeof facts->weak_files);
    std::memset(facts->dark_pawns, 0, sizeof facts->dark_pawns);
    std::memset(facts->shelter_key, 0, sizeof facts->shelter_key);
    std::memset(facts->shelter, 0, sizeof facts->shelter);

    for (int c = 0; c < 2; c++) {
        const int* own_files = board->pawn_files[c];
        const int* enemy_files = board->pawn_files[c ^ 1];
        // Pawns of either side seen from c: bit (relative row - 4).
        auto own = [own_files](int col) { return unsigned(own_files[col]); };
        auto enemy = [enemy_files](int col) { return unsigned(pawn_mask_mirror[enemy_files[col] & 255]); };
        unsigned file_set = 0;

        // The pawn list ends with a zero square.
        for (const int* p = board->pawns[c]; *p != 0; p++) {
            const int sq = *p;
            const int col = square_column(sq);
            const int f = col - 4;
            const int row = 4 + relative_rank(c, sq);
            const int rank = row - 3;
            const unsigned both = own(col) | enemy(col);
            // There is no edge test: for the a and h files this reads columns 3 and 12, which must
            // exist in pawn_files and stay empty.
            const unsigned own_near = own(col - 1) | own(col + 1);
            const unsigned enemy_near = enemy(col - 1) | enemy(col + 1);

            file_set |= 1u << f;
            if (rank == 2) facts->second_rank[c] = 1;
            // eval_pieces charges a bishop for own pawns on its colour and derives the light ones
            // by subtracting this count from all pawns.
            if (square_colour(sq) == 0) facts->dark_pawns[c]++;

            // A pawn and its neighbour on the mirrored rank: the pair covers both of its files.
            if (own(col + 1) & pawn_row_bit[15 - row]) {
                // Only the next higher file is looked at, so a pair is paid once, for example c4
                // with d5 (rows 7 and 8).
                op[c] += 6;
                eg[c] += 6;
            }

            if (own(col) & pawn_rows_below[row]) {
                // The pawn in front pays and the rearmost does not, so three on a file cost two
                // penalties.
                op[c] -= doubled_opening[f];
                eg[c] -= doubled_endgame[f];
            }

            bool isolated = false;
            bool backward = false;
            if (own_near == 0) {
                isolated = true;
            } else if ((own_near & pawn_rows_at_or_below[row]) == 0) {
                // All neighbours are ahead here. The pawn is not backward if it can step up beside
                // one: the square must be free of pawns and no enemy pawn may stand one or two
                // rows ahead on a neighbouring file. With a pawn on rank 3 and its neighbour on
                // rank 4, an enemy pawn on rank 5 beside the file guards the step and makes it
                // backward.
                if (own_near & pawn_rows_next1[row]) {
                    backward = (both & pawn_rows_next1[row]) || (enemy_near & pawn_rows_next2[row]);
                } else if (rank == 2 && (own_near & pawn_row_bit[row + 2])) {
                    backward = (both & pawn_rows_next2[row]) || (enemy_near & pawn_rows_next3[row]);
                } else {
                    backward = true;
                }
            }

            // Own pawns block as well, so only the front pawn of a file can be passed, a candidate
            // or weak. eval_passers relies on this when it takes the highest pawn of a passed
            // file.
            const bool open = (both & pawn_rows_above[row]) == 0;
            bool candidate = false;
            if (open) {
                if ((enemy_near & pawn_rows_above[row]) == 0) {
                    facts->passed_files[c] |= uint8_t(1u << f);
                } else {
                    // Pawns are counted file by file: two on one rank are two.
                    const int helpers = pawn_mask_count[own(col - 1) & pawn_rows_at_or_below[row]] +
                                        pawn_mask_count[own(col + 1) & pawn_rows_at_or_below[row]];
                    const int sentries = pawn_mask_count[enemy(col - 1) & pawn_rows_above[row]] +
                                         pawn_mask_count[enemy(col + 1) & pawn_rows_above[row]];
                    const int supporters = pawn_mask_count[own(col - 1) & pawn_row_bit[row - 1]] +
                                           pawn_mask_count[own(col + 1) & pawn_row_bit[row - 1]];
                    const int attackers = pawn_mask_count[enemy(col - 1) & pawn_row_bit[row + 1]] +
                                          pawn_mask_count[enemy(col + 1) & pawn_row_bit[row + 1]];
                    // White pawns on d4 and e4 against one on d7: for the e-pawn one helper meets
                    // one sentry, with no supporters or attackers on the adjoining rows, so it is
                    // a candidate.
                    candidate = helpers >= sentries && supporters >= attackers;
                }
            }

            if (isolated) {
                if (open) {
                    op[c] -= isolated_open_opening[f];
                    // Read by eval_pieces, which rewards an enemy rook on such a file.
                    facts->weak_files[c] |= uint8_t(1u << f);
                } else {
                    op[c] -= isolated_opening[f];
                }
                eg[c] -= isolated_endgame[f];
            }
            if (backward) {
                if (open) {
                    op[c] -= backward_open_opening[f];
                    facts->weak_files[c] |= uint8_t(1u << f);
                } else {
                    op[c] -= backward_opening[f];
                }
                eg[c] -= backward_endgame[f];
            }
            if (candidate) {
                // Adding 128 rounds to nearest. On rank 5 the scale is 77, giving 5 + 15 in the
                // opening and 10 + 30 in the endgame.
                const int s = passer_rank_scale[rank];
                op[c] += 5 + (50 * s + 128) / 256;
                eg[c] += 10 + (100 * s + 128) / 256;
            }
        }

        // One file only: an unopposed group there is what the draw rules look at.
        if (file_set != 0 && (file_set & (file_set - 1)) == 0) {
            const int f = std::countr_zero(unsigned(file_set));
            const int col = f + 4;
            const unsigned mask = own(col);
            const int lowest = pawn_mask_lowest_row[mask];
            // Measured from the rearmost pawn, so no enemy pawn on a neighbouring file can still
            // meet any of the group. Enemy pawns on the file itself are not tested.
            if (((enemy(col - 1) | enemy(col + 1)) & pawn_rows_above[lowest]) == 0) {
                const int row = pawn_mask_highest_row[mask] ^ rank_flip[c];
                // Stores the front pawn's square, with the relative row turned back into a board
                // row. Zero is free to mean none, as the first board square is 16 * 4 + 4 = 68.
                facts->single_file_square[c] = uint8_t(16 * row + col);
            }
        }
    }

    facts->opening = clamp_int16((op[WHITE] - op[BLACK]) * pawn_structure_weight / 256);
    facts->endgame = clamp_int16((eg[WHITE] - eg[BLACK]) * pawn_structure_weight / 256);
}

PawnFacts* pawn_entry(EvalCaches* caches, const Board* board) {
    const uint32_t lock = uint32_t(board->pawn_key >> 32);
    const PawnTable& table = caches->pawns;
    PawnFacts* entry =
        table.entries == nullptr ? &caches->pawn_scratch : &table.entries[uint32_t(board->pawn_key) & table.mask];
    // A differing lock means the slot belongs to other pawns and is overwritten, so a returned
    // pointer holds only until another pawn key lands there; pawn_probe copies instead.
    if (entry->lock != lock || entry == &caches->pawn_scratch) {
        pawn_compute(board, entry);
        entry->lock = lock;
    }
    return entry;
}

void pawn_probe(EvalCaches* caches, const Board* board, PawnFacts* facts) { *facts = *pawn_entry(caches, board); }
