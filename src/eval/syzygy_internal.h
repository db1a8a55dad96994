// The parts of the Syzygy prober that its files share (not for the rest of the engine; the
// engine's interface is syzygy.h). Files:
//   syzygy_position.cpp  a compact position with its own capture and move generation
//   syzygy_index.cpp     the encoding of a position into a table index
//   syzygy_decode.cpp    a table's header and the pair-compressed blocks, every read checked
//   syzygy_tables.cpp    the folder census, mapping, the table set and its lookup
//   syzygy.cpp           the WDL and DTZ probes the engine calls
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int SYZYGY_MEN_MAX = 7;

// ---- positions ----

// Piece codes as the table files write them: 1..6 white pawn ... king, 9..14 black.
enum : uint8_t { TB_PAWN = 1, TB_KNIGHT, TB_BISHOP, TB_ROOK, TB_QUEEN, TB_KING, TB_BLACK = 8 };

struct TbPosition {
    uint64_t by_colour[2];
    uint64_t by_type[7];  // by type 1..6; 0 unused
    uint8_t piece[64];    // code by square (a1 = 0), 0 empty
    uint8_t turn;         // 0 white, 1 black
    int8_t ep;            // the en-passant target square, -1 none
    uint8_t zeroed;       // the last move was a capture or pawn move
};

struct TbMove {
    uint8_t from, to, promotion;  // promotion: a piece type, 0 none
    uint8_t flags;                // TB_MOVE_*
};
// Copied at every move the probes try: kept small.
static_assert(sizeof(TbMove) == 4 && sizeof(TbPosition) <= 144, "prober records grew");
enum : uint8_t { TB_MOVE_CAPTURE = 1, TB_MOVE_PAWN = 2, TB_MOVE_EP = 4, TB_MOVE_DOUBLE = 8 };

constexpr int TB_MOVES_MAX = 256;
struct TbMoveList {
    int count;
    TbMove moves[TB_MOVES_MAX];
};

void tb_position_clear(TbPosition* pos);
void tb_position_put(TbPosition* pos, int square, uint8_t code);
// Pseudo-legal moves: every move, or captures (with promotions by capture) only.
void tb_generate(const TbPosition* pos, TbMoveList* list, bool captures_only);
// The position after a move; false when it leaves the mover's king attacked (after then holds
// no position to use).
bool tb_make(const TbPosition* pos, TbMove move, TbPosition* after);
bool tb_in_check(const TbPosition* pos);
bool tb_has_legal_move(const TbPosition* pos);
// Material code: five 3-bit counts (pawn .. queen) per colour, white's in the low half.
uint32_t tb_material(const TbPosition* pos);

// ---- tables ----

// One compressed sub-table: a side to move and, in pawn tables, a file of the leading pawn.
struct TbPairs {
    uint8_t flags;
    uint8_t pieces[SYZYGY_MEN_MAX];
    uint8_t group_len[SYZYGY_MEN_MAX + 1];  // 0-terminated
    uint64_t group_idx[SYZYGY_MEN_MAX + 1];
    uint64_t positions;  // size of the index range
    uint8_t single;      // every position holds one value: single_value
    uint8_t single_value;
    uint8_t min_len;
    uint64_t block_size, span, sparse_count, blocks, block_lengths;
    size_t btree, sparse, block_length, data;  // offsets in the file
    uint32_t symbols;
    std::vector<uint64_t> base;     // canonical code bounds by code length
    std::vector<uint16_t> lowest;   // the first symbol of each code length
    std::vector<uint8_t> symlen;    // values a symbol expands into, less one (padded)
    size_t map_at[4];             // DTZ: offset of each outcome's value map (its count), 0 none
};

struct TbFile {
    const uint8_t* data;  // nullptr: absent or not used
    size_t size;
    TbPairs parts[2][4];  // [side][leading file]; DTZ tables have one side
    std::atomic<bool> damaged;
};

struct TbTable {
    char name[16];
    uint32_t key;   // material with the name's first side white
    uint32_t key2;  // the same with colours swapped
    uint8_t men;
    uint8_t has_pawns;
    uint8_t unique_pieces;
    uint8_t pawns[2];  // pawns of the leading colour, of the other
    TbFile wdl, dtz;
};

// DTZ flags of a sub-table.
enum : uint8_t {
    TB_DTZ_STM = 1, TB_DTZ_MAPPED = 2, TB_DTZ_WIN_PLIES = 4, TB_DTZ_LOSS_PLIES = 8,
    TB_DTZ_WIDE = 16, TB_PAIRS_SINGLE = 128,
};

// The record of a table name ("KRPvKR"): material codes, men, pawns; no file.
void tb_table_describe(TbTable* table, const char* name);
// The table of a material code, nullptr when none is loaded.
TbTable* tb_table_find(uint32_t material);
// Switches a file off after a bad read and names it once.
void tb_file_damaged(TbTable* table, TbFile* file);

// Reads a file's header: false when its layout does not fit the mapped size.
bool tb_file_parse(const TbTable* table, TbFile* file, bool dtz);
// The value at an index of a sub-table; -1 when the data cannot be read (damaged).
int tb_decompress(const TbFile* file, const TbPairs* d, uint64_t index);

// Fills the grouping of a sub-table from its piece order; false when it makes no sense.
bool tb_groups_set(const TbTable* table, TbPairs* d, const int order[2], int file);
// Result codes of a table probe.
enum TbProbe : int { TB_FAIL = 0, TB_OK = 1, TB_CHANGE_STM = -1, TB_ZEROING = 2 };
// Value of a position (of this material code) in a table: WDL -2..2 (stored as 0..4), or DTZ
// as stored and mapped by wdl;
// *state gets TB_FAIL, TB_OK or (DTZ) TB_CHANGE_STM.
int tb_table_value(TbTable* table, const TbPosition* pos, uint32_t material, bool dtz, int wdl, TbProbe* state);
