// Material table: everything that depends only on the men counts, computed
// once per material configuration and cached by material_key.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "base/base.h"


namespace {
}  // namespace
// Turns the men counts of a position into a white-minus-black balance for opening and endgame, a
// game phase, a draw factor per side and flags for special endings. material_params_read takes the
// values from the options and drops the table, so material_table_init has to run after it for a
// table to exist again. On a probe, material_entry picks a slot by the low half of the key,
// compares the high half with the stored lock, and calls material_compute when they differ. With
// no table, the scratch entry in the caller's EvalCaches is filled afresh on each call.
MaterialParams material_params;

// Indexed by the pawns of both sides together and paid per rook of difference: a rook gains up to
// 15 as pawns vanish and loses up to 15 with all 16 present, the sign changing between 8 and 9.
const int rook_pawn_adjust[17] = {15, 15, 13, 11, 9, 7, 5, 3, 1, -1, -3, -5, -7, -9, -11, -13, -15};

void material_params_read() {
    static const char* const opening_names[5] = {"Opening Pawn Value", "Opening Knight Value",
                                                 "Opening Bishop Value", "Opening Rook Value",
                                                 "Opening Queen Value"};
    static const char* const endgame_names[5] = {"Endgame Pawn Value", "Endgame Knight Value",
                                                 "Endgame Bishop Value", "Endgame Rook Value",
                                                 "Endgame Queen Value"};
    for (int i = 0; i < 5; i++) {
        material_params.opening_value[i] = option_int(opening_names[i]);
        material_params.endgame_value[i] = option_int(endgame_names[i]);
    }
    material_params.bishop_pair_opening = option_int("Bishop Pair Opening");
    material_params.bishop_pair_endgame = option_int("Bishop Pair Endgame");
    material_params.queen_knight_bonus = option_int("Queen Knight combo");
    material_params.rook_bishop_bonus = option_int("Rook Bishop combo");
    material_params.bad_trade_value = option_int("Bad Trade Value");
    // The option counts the kings, while the sum tested in material_compute leaves them out, hence
    // the 2.
    material_params.bitbase_piece_limit = option_int("Bitbase pieces") - 2;

    // Entries computed with other parameters must never be served again.
    std::free(material_table.entries);
    material_table = {nullptr, 0, 0};
    eval_cache_clear();
}

void material_table_init() {
    std::free(material_table.entries);
    // The count must stay a power of two with mask one less, since the slot is found by masking
    // the key.
    material_table.count = 256;
    material_table.mask = 255;
    material_table.entries = static_cast<MaterialFacts*>(my_malloc(256 * sizeof(MaterialFacts)));
    material_table_clear();
}

void material_table_clear() {
    if (material_table.entries != nullptr)
        std::memset(material_table.entries, 0, material_table.count * sizeof(MaterialFacts));
}

namespace {

struct Side {
    int pawns, knights, bishops, rooks, queens;
    int total() const { return pawns + knights + bishops + rooks + queens; }
    int pieces() const { return knights + bishops + rooks + queens; }
    // Minor piece 1, rook 2, queen 4: a full set is 12 a side, which is where the 24 in the phase
    // comes from.
    int units() const { return knights + bishops + 2 * rooks + 4 * queens; }
    int heavy() const { return rooks + 2 * queens; }
};

uint8_t side_flags_of(const Side& own, const Side& other) {
    uint8_t flags = 0;
    // The equality holds only when the side has no knight, rook or queen; bishops may be zero, so
    // bare pawns qualify too.
    if (own.total() == own.pawns + own.bishops && own.pawns > 0) {
        flags |= SIDE_PAWNS_BISHOPS;
        if (own.bishops <= 1 && other.pieces() > 0) flags |= SIDE_PAWNS_ONE_BISHOP;
    }
    if (own.total() == 2 && own.knights == 1 && own.pawns == 1 && other.pieces() > 0)
        flags |= SIDE_KNIGHT_PAWN;
    if (other.queens > 0 && other.pieces() >= 2) flags |= SIDE_KING_EXPOSED;
    return flags;
}

// In sixteenths; 0 when this side cannot win with what it has.
uint8_t draw_factor_of(const Side& own, const Side& other) {
    const int units = own.units();
    if (own.pawns == 0) {
        if (units == 1) return 0;
        // Two knights get a sliver of a chance only against bare pawns, where the defender still
        // has moves to make; against anything else the factor is 0.
        if (units == 2 && own.knights == 2) return (other.units() == 0 && other.pawns > 0) ? 1 : 0;
        if (units == 2 && own.bishops == 2 && other.units() == 1 && other.knights == 1) return 8;
        // Without pawns, a lead of at most one unit hardly wins: rook against knight is 2 - 1 = 1
        // and gives 2, queen against rook is 4 - 2 = 2 and gives 16. Heavy material of 3 or more,
        // such as queen and rook, keeps the full factor.
        if (units - other.units() <= 1) return own.heavy() < 3 ? 2 : 16;
        return 16;
    }
    if (own.pawns == 1) {
        int other_units = other.units();
        if (other.knights + other.bishops > 0) {
            // The defender is assumed to give up a minor piece, or failing that a rook, for the
            // last pawn, so the comparison below uses what remains. Rook, bishop and pawn against
            // rook and knight: 3 - (3 - 1) = 1, factor 8.
            other_units -= 1;
        } else if (other.rooks > 0) {
            other_units -= 2;
        } else {
            return 16;
        }
        if (units == 1) return 4;
        if (units == 2 && own.knights == 2) return 4;
        if (units - other_units <= 1) return own.heavy() < 3 ? 8 : 16;
        return 16;
    }
    return 16;
}


}  // namespace

void material_compute(const Board* board, MaterialFacts* facts) {
    const int* k = board->kind_count;
    const Side w = {k[KIND_WP], k[KIND_WN], k[KIND_WB], k[KIND_WR], k[KIND_WQ]};
    const Side b = {k[KIND_BP], k[KIND_BN], k[KIND_BB], k[KIND_BR], k[KIND_BQ]};
    const MaterialParams& mp = material_params;

    facts->ending_kind = ENDING_NONE;
    if (w.total() == 2 && b.total() == 1) {
        if (w.rooks == 1 && w.pawns == 1 && b.rooks == 1) facts->ending_kind = ENDING_KRPKR;
        else if (w.bishops == 1 && w.pawns == 1 && b.bishops == 1) facts->ending_kind = ENDING_KBPKB;
    } else if (w.total() == 1 && b.total() == 2) {
        if (w.rooks == 1 && b.rooks == 1 && b.pawns == 1) facts->ending_kind = ENDING_KRKRP;
        else if (w.bishops == 1 && b.bishops == 1 && b.pawns == 1) facts->ending_kind = ENDING_KBKBP;
    }

    facts->flags = 0;
    // Counts cannot show which square colour a bishop stands on, so this flag only says that each
    // side has a single bishop, no other pieces, and pawn numbers within two of each other.
    if (w.knights + w.rooks + w.queens + b.knights + b.rooks + b.queens == 0 && w.bishops == 1 &&
        b.bishops == 1 && std::abs(w.pawns - b.pawns) <= 2)
        facts->flags |= FLAG_OPPOSITE_BISHOPS;
    if (w.pawns + b.pawns + w.pieces() + b.pieces() <= mp.bitbase_piece_limit) facts->flags |= FLAG_BITBASE;

    facts->side_flags[WHITE] = side_flags_of(w, b);
    facts->side_flags[BLACK] = side_flags_of(b, w);
    facts->draw_factor[WHITE] = draw_factor_of(w, b);
    facts->draw_factor[BLACK] = draw_factor_of(b, w);

    int units = w.knights + w.bishops + b.knights + b.bishops + 2 * (w.rooks + b.rooks) +
                4 * (w.queens + b.queens);
    int p = 24 - units;
    // Promotions can push the units above 24, which would make the phase negative. The phase runs
    // from 0 with full material to 256 with no pieces; without queens, 16 units give p = 8 and
    // phase 85.
    if (p < 0) p = 0;
    facts->phase = int16_t((p * 256 + 12) / 24);

    // Formed in 32 bits: extreme piece values with promoted pieces exceed 16 bits,
    // and a wrapped sum would flip the sign of the balance.
    const int wc[5] = {w.pawns, w.knights, w.bishops, w.rooks, w.queens};
    const int bc[5] = {b.pawns, b.knights, b.bishops, b.rooks, b.queens};
    int opening = 0;
    int endgame = 0;
    for (int i = 0; i < 5; i++) {
        opening += (wc[i] - bc[i]) * mp.opening_value[i];
        endgame += (wc[i] - bc[i]) * mp.endgame_value[i];
    }
    int both = 0;  // terms that count alike in both phases
    // Every piece counts as one here, so the term needs a lead of two: a queen given for three
    // minors (6 against 4) triggers it, a rook for two minors (6 against 5) does not.
    if (b.pieces() + 1 < w.pieces()) both += mp.bad_trade_value;
    else if (w.pieces() + 1 < b.pieces()) both -= mp.bad_trade_value;
    if (w.bishops >= 2) {
        opening += mp.bishop_pair_opening;
        endgame += mp.bishop_pair_endgame;
    }
    if (b.bishops >= 2) {
        opening -= mp.bishop_pair_opening;
        endgame -= mp.bishop_pair_endgame;
    }
    if (w.knights >= 2) both -= 10;
    if (b.knights >= 2) both += 10;
    if (w.rooks >= 2) both -= 10;
    if (b.rooks >= 2) both += 10;
    int all_pawns = w.pawns + b.pawns;
    // Keeps the index inside the 17 entries of rook_pawn_adjust.
    if (all_pawns > 16) all_pawns = 16;
    both += (w.rooks - b.rooks) * rook_pawn_adjust[all_pawns];
    if (w.rooks + b.rooks == 0) {
        if (w.queens > 0 && w.knights > 0) both += mp.queen_knight_bonus;
        if (b.queens > 0 && b.knights > 0) both -= mp.queen_knight_bonus;
    }
    if (w.queens + b.queens == 0) {
        if (w.rooks > 0 && w.bishops > 0) both += mp.rook_bishop_bonus;
        if (b.rooks > 0 && b.bishops > 0) both -= mp.rook_bishop_bonus;
    }
    facts->opening = clamp_int16(opening + both);
    facts->endgame = clamp_int16(endgame + both);
}

MaterialFacts* material_entry(EvalCaches* caches, const Board* board) {
    const uint32_t lock = uint32_t(board->material_key >> 32);
    const MaterialTable& table = caches->material;
    MaterialFacts* entry = table.entries == nullptr ? &caches->material_scratch
                                                    : &table.entries[uint32_t(board->material_key) & table.mask];
    // The scratch entry is recomputed even when its lock matches. The lock is written only after
    // the facts are complete.
    if (entry->lock != lock || entry == &caches->material_scratch) {
        material_compute(board, entry);
        entry->lock = lock;
    }
    return entry;
}

// Copies the entry out, so the result survives when another configuration later takes the same
// slot; the pointer from material_entry does not give that.
void material_probe(EvalCaches* caches, const Board* board, MaterialFacts* facts) {
    *facts = *material_entry(caches, board);
}
