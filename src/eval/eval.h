// Evaluation: static score of a position, the material and pawn caches,
// the piece-square tables and the weights read from the options.
#pragma once
#include <cstdint>

struct Board;

// ---- scores ----
// Largest score the evaluation ever returns in absolute value; beyond it the
// search reads a mate.
constexpr int EVAL_LIMIT = 29744;

// ---- weights (read once, by eval_weights_read and pawn_params_read) ----
// 256 means 100 %.
extern int piece_activity_weight;
extern int passed_pawn_weight;
extern int pawn_shelter_weight;
extern int pawn_storm_weight;
extern int king_attack_weight;
extern int knowledge_weight;   // fixed part of the lazy-evaluation margin
extern int pawn_structure_weight;

// A 32-bit sum stored in a 16-bit field; symmetric so that colours mirror exactly.
constexpr int16_t clamp_int16(int value) {
    return int16_t(value > INT16_MAX ? INT16_MAX : value < -INT16_MAX ? -INT16_MAX : value);
}

// Percentage option value to a weight: 100 gives 256.
constexpr int percent_weight(int value) { return (value * 256 + 50) / 100; }

// [colour][piece code]: 1 for an empty square or a man of the other colour.
extern uint8_t mobility_target[2][256];
// By piece code: knight and bishop 1, rook 2, queen 4, anything else 0.
extern int attacker_units[256];

void eval_weights_read();

// The evaluation's share of the first-time initialisation, in its order:
// pawn_params_read, pawn_table_init, material_params_read,
// material_table_init, pst_build, eval_weights_read, then eval_pieces_tables_build
// (fixed, from the board's tables). Running it again
// rebuilds everything from the current option values.
void eval_tables_build();

// ---- material ----
enum EndingKind : uint8_t {
    ENDING_NONE = 0,
    ENDING_KRPKR = 1,
    ENDING_KRKRP = 2,
    ENDING_KBPKB = 3,
    ENDING_KBKBP = 4,
};

// MaterialFacts::flags
constexpr uint8_t FLAG_OPPOSITE_BISHOPS = 2;  // one bishop each, no other piece
constexpr uint8_t FLAG_BITBASE = 16;          // few enough men for the bitbases

// MaterialFacts::side_flags[c]
constexpr uint8_t SIDE_PAWNS_BISHOPS = 1;      // only pawns (at least one) and bishops
constexpr uint8_t SIDE_PAWNS_ONE_BISHOP = 2;   // as above, at most one bishop, against a piece
constexpr uint8_t SIDE_KNIGHT_PAWN = 4;        // knight and one pawn, against a piece
constexpr uint8_t SIDE_KING_EXPOSED = 8;       // the opponent has a queen and another piece

struct MaterialFacts {
    uint32_t lock;            // high half of material_key
    uint8_t ending_kind;      // EndingKind
    uint8_t flags;
    uint8_t side_flags[2];
    uint8_t draw_factor[2];   // sixteenths: 16 no scaling, 0 this side cannot win
    int16_t phase;            // 0 full material .. 256 kings and pawns only
    int16_t opening;          // material score for white
    int16_t endgame;
};
static_assert(sizeof(MaterialFacts) == 16);

struct MaterialTable {
    MaterialFacts* entries;
    uint32_t count;
    uint32_t mask;
};

// Evaluation piece values and material terms, as read from the options.
// Piece index: 0 pawn, 1 knight, 2 bishop, 3 rook, 4 queen.
struct MaterialParams {
    int opening_value[5];
    int endgame_value[5];
    int bishop_pair_opening;
    int bishop_pair_endgame;
    int queen_knight_bonus;
    int rook_bishop_bonus;
    int bad_trade_value;
    int bitbase_piece_limit;  // men besides the kings for the bitbase probe
};
extern MaterialParams material_params;

// By the total number of pawns on the board, 0..16.
extern const int rook_pawn_adjust[17];

struct EvalCaches;
void material_params_read();
// Allocate and empty the material table of eval_caches.
void material_table_init();
void material_table_clear();
void material_probe(EvalCaches* caches, const Board* board, MaterialFacts* facts);
// The table's entry for this position's men, filled when it held other counts; the caches'
// scratch record while their table is not allocated.
MaterialFacts* material_entry(EvalCaches* caches, const Board* board);
void material_compute(const Board* board, MaterialFacts* facts);

// ---- pawns ----
// Rows below are relative rows (frame row XOR rank_flip[c], 4..11); the masks
// are the Board's pawn_files masks (bit row - 4). Tables are indexed 0..15 so
// that rows a few steps beyond the board read as empty masks.
extern uint8_t pawn_row_bit[16];
extern uint8_t pawn_rows_below[16];
extern uint8_t pawn_rows_at_or_below[16];
extern uint8_t pawn_rows_above[16];
extern uint8_t pawn_rows_at_or_above[16];
extern uint8_t pawn_rows_next1[16];   // the row ahead
extern uint8_t pawn_rows_next2[16];   // the two rows ahead
extern uint8_t pawn_rows_next3[16];   // the three rows ahead
// By mask 0..255. An empty mask has lowest row 11 and highest row 3, i.e.
// beyond either end of the pawns' rows.
extern uint8_t pawn_mask_lowest_row[256];
extern uint8_t pawn_mask_highest_row[256];
extern uint8_t pawn_mask_count[256];
extern uint8_t pawn_mask_mirror[256];  // the other colour's view: bit i to bit 7 - i

void pawn_masks_init();

// By relative rank 0..8 (1..8 used).
extern int passer_rank_scale[9];

struct PawnFacts {
    uint32_t lock;                 // high half of pawn_key
    int16_t opening;               // pawn structure score for white
    int16_t endgame;
    uint8_t second_rank[2];        // 1 when c has a pawn on its second rank
    uint8_t passed_files[2];       // bit per file (a = 1 .. h = 128) with a passed pawn
    uint8_t single_file_square[2]; // most advanced pawn of a lone unopposed file group, else 0
    uint8_t weak_files[2];         // isolated or backward pawn with nothing in front of it
    uint8_t dark_pawns[2];         // pawns on squares of the colour of a1
    // The last king shelter penalty worked out with these pawns, per colour, and what it
    // depends on besides them: king square | castling rights << 8 (0: none yet).
    uint16_t shelter_key[2];
    int32_t shelter[2];
};
static_assert(sizeof(PawnFacts) == 32);  // two to a cache line

struct PawnTable {
    PawnFacts* entries;
    uint32_t count;
    uint32_t mask;
};

void pawn_params_read();
// Allocate and empty the pawn table of eval_caches.
void pawn_table_init();
void pawn_table_clear();
void pawn_probe(EvalCaches* caches, const Board* board, PawnFacts* facts);
// The table's entry for this position's pawns, filled when it held other pawns; the
// caches' scratch record while their table is not allocated.
PawnFacts* pawn_entry(EvalCaches* caches, const Board* board);
void pawn_compute(const Board* board, PawnFacts* facts);

// ---- piece-square tables ----
// Fills piece_square_table (board.h) from the options; the board routines
// keep the sums of its values.
void pst_build();

// ---- the evaluation caches ----
// The positional terms (pieces, king safety, passers, patterns) depend on the position and
// the weights alone, and transpositions and re-searches evaluate the same position many
// times: they are kept by the full position key.
struct TermsEntry {
    uint64_t key;
    int32_t opening;
    int32_t endgame;
};
constexpr uint32_t TERMS_CACHE_SIZE = 1u << 15;

// What one search thread keeps between evaluations: material, pawn and terms entries, and
// the scratch records used while a table is not allocated. Entries hold for the weights of
// their epoch only.
struct EvalCaches {
    MaterialTable material;
    PawnTable pawns;
    uint32_t weights_epoch;    // eval_weights_epoch when last emptied
    MaterialFacts material_scratch;
    PawnFacts pawn_scratch;
    TermsEntry terms[TERMS_CACHE_SIZE];
};
// The main search thread's caches, also used by every evaluation outside a search.
extern EvalCaches eval_caches;
// The main caches' tables under their older names (tools and tests read entries directly).
inline MaterialTable& material_table = eval_caches.material;
inline PawnTable& pawn_table = eval_caches.pawns;
// Raised by eval_cache_clear: the weights changed, so every cache's entries are stale.
extern uint32_t eval_weights_epoch;

// Allocates the tables of a helper thread's caches, emptied; false (and nothing held) when
// memory is short. The terms are part of the record, which must come zeroed (calloc: its
// pages are then touched only as the search uses them).
bool eval_caches_make(EvalCaches* caches);
void eval_caches_free(EvalCaches* caches);
// Empties a helper's caches when the weights changed since they were last emptied.
void eval_caches_refresh(EvalCaches* caches);

// ---- the driver ----
// The score of a drawn position for the side to move ("Contempt Factor"); the search sets
// it with its own settings before each search.
extern int eval_draw_score;
// Static score for the side to move, within -EVAL_LIMIT..EVAL_LIMIT. Writes
// board->lazy_eval_margin (on full evaluations) and fills the caches with this position's
// entries: the material cache always, the pawn cache on full evaluations and where the draw
// rules read it, the positional terms on full evaluations; may ask the bitbase library.
int evaluate(EvalCaches* caches, Board* board, int alpha, bool lazy_allowed, bool in_check);
// Forgets the positional terms kept by position key and the shelter penalties kept with the
// pawns of eval_caches, and raises eval_weights_epoch for the other caches. Whatever changes a weight must call it (the weight readers do; tests that set
// weights directly too): entries are not re-validated.
void eval_cache_clear();

// ---- terms of the full evaluation (pieces, king, passed pawns, patterns,
// draw recogniser, bitbases) ----
// Each adds white's view to the accumulators; the driver calls them on full
// evaluations only, in the order pieces, king safety, passed pawns, patterns.

// Mobility, closeness to the enemy king, outposts, bishops and pawn colour, rook
// files, seventh rank; scaled by piece_activity_weight. With attack_penalty, also writes
// attack_penalty[c] = king_attack_penalty(board, c) for each exposed king c, 0 for the others.
void eval_pieces(const Board* board, const MaterialFacts* material, const PawnFacts* pawns,
                 int* opening, int* endgame, int* attack_penalty = nullptr);
// The table eval_pieces counts king attacks with, from the board's king approach table;
// run by eval_tables_build.
void eval_pieces_tables_build();
// Trapped and shut-in pieces, blocked centre pawns; not scaled.
void eval_patterns(const Board* board, int* opening, int* endgame);

// By the number of pieces attacking the king zone, 0..15.
extern const int attack_scale[16];
// Shelter and storm of colour c's king on a column, counting own pawns on the
// relative rows in row_mask (bit row - 4).
int king_shelter_storm(const Board* board, int colour, int king_column, int row_mask);
// The two king-safety penalties of one colour (0 or negative), before the exposure test.
int king_shelter_penalty(const Board* board, int colour);
// king_shelter_penalty, kept in the pawn entry `pawns` of this board's pawns.
int king_shelter_penalty_cached(const Board* board, int colour, PawnFacts* pawns);
int king_attack_penalty(const Board* board, int colour);
// Shelter, storm and attack for each exposed king; the opening accumulator only.
void eval_king_safety(const Board* board, const MaterialFacts* material, int* opening);
// The same with the attack penalties eval_pieces wrote and the shelter kept in `pawns`.
void eval_king_safety(const Board* board, const MaterialFacts* material, PawnFacts* pawns,
                      const int attack_penalty[2], int* opening);
// Passed pawns, scaled by passed_pawn_weight.
void eval_passers(const Board* board, const PawnFacts* pawns, int* opening, int* endgame);

// False when the draw recogniser has no rule for this material (then it changes nothing
// and reads no pawn facts).
inline bool draw_rules_apply(const MaterialFacts* material) {
    constexpr int rule_flags = SIDE_PAWNS_BISHOPS | SIDE_PAWNS_ONE_BISHOP | SIDE_KNIGHT_PAWN;
    return ((material->side_flags[0] | material->side_flags[1]) & rule_flags) ||
           material->ending_kind != ENDING_NONE;
}
// Draw recogniser: may lower draw_factor[white], draw_factor[black] to 0 or 1.
void eval_draw_rules(const Board* board, const MaterialFacts* material, const PawnFacts* pawns,
                     int draw_factor[2]);
// The strong side's men, its pawns, the other side's men and pawns, ended by 0, turned
// so that the strong side's first pawn is on files a..d and runs towards rank 8.
// Returns the number of squares; the list needs room for 33.
int endgame_normalise(const Board* board, int strong, int* list);
// List: strong king, strong bishop, strong pawn, weak king, weak bishop (normalised).
bool kbpkb_is_draw(const int* list);

// ---- bitbases ----
constexpr int BITBASE_UNKNOWN = 99999;
extern bool bitbase_loaded;
// Binds the library by the platform's search (prefix + the library's file name) and
// writes "Bitbase loaded" or "Bitbase not loaded".
void bitbase_load(const char* prefix);
// The library's answer for the side to move: 0 a draw, BITBASE_UNKNOWN unknown,
// otherwise a score clamped to -EVAL_LIMIT..EVAL_LIMIT.
int bitbase_probe(const Board* board);
