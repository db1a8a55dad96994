// Board and moves: the position record, FEN reading, position keys, the move code,
// attack tables and tests, move generation, make/unmake, legality and static exchange.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/base.h"

// ---------------------------------------------------------------------------
// Bit scans: the one place that names the processor's bit instructions.
// ---------------------------------------------------------------------------
// Index of the lowest / highest set bit; the set must not be empty.
inline int bit_first(uint64_t bits) {
    if (bits == 0) __builtin_unreachable();
    return std::countr_zero(bits);
}
inline int bit_last(uint64_t bits) {
    if (bits == 0) __builtin_unreachable();
    return 63 - std::countl_zero(bits);
}
// Inline: for the baseline instruction sets std::popcount is a call into the C run-time.
inline int bit_count(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((bits * 0x0101010101010101ull) >> 56);
}

// ---------------------------------------------------------------------------
// Squares: a 16 x 16 frame; the board is columns 4..11, rows 4..11 (a1 = 68, h8 = 187).
// A Square is a frame square (0..255, the board and its edge); an Index64 numbers the
// board's squares a1 = 0 ... h8 = 63 (bitboards, tables by square, the move code).
// ---------------------------------------------------------------------------
using Square = int;
using Index64 = int;
constexpr int WHITE = 0;
constexpr int BLACK = 1;

constexpr Square square_make(int file, int rank) { return 16 * (rank + 4) + (file + 4); }
constexpr int square_column(Square sq) { return sq & 15; }
constexpr int square_row(Square sq) { return sq >> 4; }
constexpr int square_file(Square sq) { return (sq & 15) - 4; }   // 0..7 for a..h
constexpr int square_rank(Square sq) { return (sq >> 4) - 4; }   // 0..7 for 1..8
constexpr bool square_on_board(Square sq) { return ((sq - 68) & ~0x77) == 0; }
inline int file_from_char(char c) { return c - 93; }  // letter to column, unchecked
inline int rank_from_char(char c) { return c - 45; }  // digit to row, unchecked

enum : int {
    SQ_A1 = 68, SQ_B1, SQ_C1, SQ_D1, SQ_E1, SQ_F1, SQ_G1, SQ_H1,
    SQ_A2 = 84, SQ_B2, SQ_C2, SQ_D2, SQ_E2, SQ_F2, SQ_G2, SQ_H2,
    SQ_A3 = 100, SQ_B3, SQ_C3, SQ_D3, SQ_E3, SQ_F3, SQ_G3, SQ_H3,
    SQ_A4 = 116, SQ_B4, SQ_C4, SQ_D4, SQ_E4, SQ_F4, SQ_G4, SQ_H4,
    SQ_A5 = 132, SQ_B5, SQ_C5, SQ_D5, SQ_E5, SQ_F5, SQ_G5, SQ_H5,
    SQ_A6 = 148, SQ_B6, SQ_C6, SQ_D6, SQ_E6, SQ_F6, SQ_G6, SQ_H6,
    SQ_A7 = 164, SQ_B7, SQ_C7, SQ_D7, SQ_E7, SQ_F7, SQ_G7, SQ_H7,
    SQ_A8 = 180, SQ_B8, SQ_C8, SQ_D8, SQ_E8, SQ_F8, SQ_G8, SQ_H8,
};

// index64 (a1 = 0 ... h8 = 63) <-> frame square; the constexpr forms serve tables built at
// compile time, the arrays (index_from_square is -1 off the board) the running code.
// 16 * (index / 8 + 4) + index % 8 + 4, in two additions.
constexpr Square index_to_square(Index64 index) { return index + (index & ~7) + 68; }
constexpr Index64 square_to_index(Square sq) { return 8 * square_rank(sq) + square_file(sq); }
extern const Square square_from_index[64];
extern Index64 index_from_square[256];   // -1 off the board
extern uint8_t promotion_rank[256];  // 1 on ranks 1 and 8

// ---------------------------------------------------------------------------
// Pieces: colour bits 1 (white) and 2 (black); type bits 4/8 pawn, 16 knight,
// 32 bishop, 64 rook, 96 queen, 128 king; 0 empty, 16 (EDGE) off the board.
// ---------------------------------------------------------------------------
enum : int {
    EMPTY = 0,
    WHITE_BIT = 1,
    BLACK_BIT = 2,
    PAWN_BITS = 12,
    WHITE_PAWN_BIT = 4,
    BLACK_PAWN_BIT = 8,
    KNIGHT_BIT = 16,
    BISHOP_BIT = 32,
    ROOK_BIT = 64,
    QUEEN_BITS = 96,
    KING_BIT = 128,
    EDGE = 16,
    PIECE_TYPE_MASK = 0xFC,  // the type bits without the colour bits

    WHITE_PAWN = 5,
    BLACK_PAWN = 10,
    WHITE_KNIGHT = 17,
    BLACK_KNIGHT = 18,
    WHITE_BISHOP = 33,
    BLACK_BISHOP = 34,
    WHITE_ROOK = 65,
    BLACK_ROOK = 66,
    WHITE_QUEEN = 97,
    BLACK_QUEEN = 98,
    WHITE_KING = 129,
    BLACK_KING = 130,
};

// kind12 order: WP BP WN BN WB BB WR BR WQ BQ WK BK (as the FEN letters "PpNnBbRrQqKk").
enum : int {
    KIND_WP = 0, KIND_BP, KIND_WN, KIND_BN, KIND_WB, KIND_BB,
    KIND_WR, KIND_BR, KIND_WQ, KIND_BQ, KIND_WK, KIND_BK,
};
constexpr int piece_of_kind12[12] = {WHITE_PAWN,   BLACK_PAWN,   WHITE_KNIGHT, BLACK_KNIGHT,
                                     WHITE_BISHOP, BLACK_BISHOP, WHITE_ROOK,   BLACK_ROOK,
                                     WHITE_QUEEN,  BLACK_QUEEN,  WHITE_KING,   BLACK_KING};
constexpr char piece_letters[13] = "PpNnBbRrQqKk";  // by kind12

// Step lists in the frame, each ended by 0; the king steps as the queen does.
constexpr int knight_steps[9] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
constexpr int bishop_steps[5] = {-17, -15, 15, 17, 0};
constexpr int rook_steps[5] = {-16, -1, 1, 16, 0};
constexpr int queen_steps[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};

extern int piece_kind12[256];          // -1 for any other code
extern int piece_type6[256];           // pawn 0 ... king 5; -1 for any other code
extern const int* piece_deltas[256];   // 0-terminated step lists (an empty list for pawns / empty)
extern int piece_value[256];           // pawn 100, minor 325, rook 500, queen 1000, king 10000
constexpr int pawn_of_colour[2] = {5, 10};
constexpr int pawn_forward[2] = {16, -16};
constexpr int rank_flip[2] = {0, 15};
constexpr int colour_bit(int colour) { return colour + 1; }
// Rank 0..7 of a square as the colour sees it: its first rank is 0, its last 7.
constexpr int relative_rank(int colour, Square sq) { return square_rank(sq) ^ (7 * colour); }
// 0 for the squares of a1's colour (dark), 1 for the others.
constexpr int square_colour(Square sq) { return (square_column(sq) + square_row(sq)) & 1; }

// ---------------------------------------------------------------------------
// Piece-square table: filled by the evaluation, all zero until then; the board keeps
// the running sums of its values. Values are signed for the colour (black negative).
// ---------------------------------------------------------------------------
struct PstValue {
    int16_t opening;
    int16_t endgame;
};
struct PieceSquareTable {
    PstValue value[12][64];  // [kind12][index64]
};
extern PieceSquareTable piece_square_table;

// ---------------------------------------------------------------------------
// The position record: plain data, copied by value.
// ---------------------------------------------------------------------------
constexpr int KEY_HISTORY_SIZE = 4096;
// The FEN halfmove clock is clamped to this, and board_history_trim keeps the game's history
// at or below BOARD_HISTORY_KEEP entries, so a game plus a search never fill key_history.
constexpr int BOARD_FIFTY_MAX = 1024;
constexpr int BOARD_HISTORY_KEEP = 2048;

// Castling rights (Board::castle_rights), and what a move from or to a square keeps of them.
enum : int {
    CASTLE_WHITE_SHORT = 1,
    CASTLE_WHITE_LONG = 2,
    CASTLE_BLACK_SHORT = 4,
    CASTLE_BLACK_LONG = 8,
    CASTLE_ALL = 15,
    CASTLE_KEEP_NOT_WHITE = CASTLE_ALL & ~(CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG),  // king e1 moved
    CASTLE_KEEP_NOT_BLACK = CASTLE_ALL & ~(CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG),  // king e8 moved
};
constexpr int castle_short_right[2] = {CASTLE_WHITE_SHORT, CASTLE_BLACK_SHORT};
constexpr int castle_long_right[2] = {CASTLE_WHITE_LONG, CASTLE_BLACK_LONG};

struct Board {
    int material[2];
    int squares[256];
    int list_index[256];
    int pieces[2][17];
    int piece_count[2];
    int pawns[2][9];
    int pawn_count[2];
    int total_count;
    int kind_count[12];
    int pawn_files[2][16];
    uint64_t occupied;  // bit index64 of every occupied square
    uint64_t men[2];    // the same for each colour's men
    uint8_t turn;
    int castle_rights;
    int ep_square;
    int fifty;
    int history_count;
    int capture_square;
    int pst_opening;
    int pst_endgame;
    int lazy_eval_margin;
    uint64_t key;
    uint64_t pawn_key;
    uint64_t material_key;
    // Castling layout. In Fischer Random (chess960 set) a castling move is coded as the
    // king taking its own rook; otherwise as the king's two-square step.
    uint8_t chess960;
    uint8_t castle_rook[4];    // by right (1, 2, 4, 8 in turn): its rook's frame square (0: none)
    uint8_t castle_mask[256];  // by frame square: the rights kept by a move from or to it
    uint64_t key_history[KEY_HISTORY_SIZE];
};

// nullptr when every incremental field (material, counts, lists, bitboards, piece-square sums,
// keys) equals a rebuild from the squares, else the name of the first field that differs.
const char* board_check(const Board* board);
// In CORVANE_CHECKS builds: board_check must pass here.
#ifdef CORVANE_CHECKS
#define BOARD_ASSERT_CONSISTENT(board)                                                       \
    do {                                                                                     \
        if (const char* field = board_check(board)) check_failed("board_check", field, __FILE__, __LINE__); \
    } while (0)
#else
#define BOARD_ASSERT_CONSISTENT(board) ((void)0)
#endif

void board_tables_init();
void piece_tables_init();
void piece_value_init();
// Sets the whole board from FEN text; malformed text or an impossible position is fatal.
// With chess960 the castling field is read as Shredder-FEN (rook files, "HAha") or X-FEN
// ("KQkq" for the outermost rook, a file letter for an inner one), and castling moves are
// coded and written as the king taking its own rook.
void board_from_fen(Board* board, const char* fen, bool chess960 = false);
// Completes a board whose squares, turn, castle_rights, ep_square and fifty are set
// (and chess960 with castle_rook, when set; otherwise the standard corners are used).
void board_init_list(Board* board);
// For long games: when history_count exceeds BOARD_HISTORY_KEEP, drops the keys that no
// repetition look-up can reach (older than `fifty` plies), clamping `fifty` to BOARD_FIFTY_MAX.
// Call after each game move; it does nothing otherwise.
void board_history_trim(Board* board);

// ---------------------------------------------------------------------------
// Position keys (Polyglot-compatible).
// ---------------------------------------------------------------------------
extern const uint64_t polyglot_randoms[781];
extern uint64_t castle_key_by_rights[16];
constexpr int KEY_CASTLE = 768;
constexpr int KEY_EP = 772;
constexpr int KEY_TURN = 780;
inline uint64_t piece_key(int kind12, Index64 index64) { return polyglot_randoms[64 * (kind12 ^ 1) + index64]; }
inline uint64_t ep_key(Square square) { return polyglot_randoms[768 + (square & 15)]; }
void castle_keys_init();
uint64_t board_key(const Board* board);

// ---------------------------------------------------------------------------
// Moves: destination index64 in bits 0-5, origin in 6-11, promotion piece in 12-13
// (knight, bishop, rook, queen), kind in 14-15.
// ---------------------------------------------------------------------------
using Move = uint16_t;
enum : int {
    MOVE_NONE = 0,
    MOVE_NULL = 11,
    MOVE_SQUARES_MASK = 0x0FFF,    // origin and destination
    MOVE_PROMOTION_MASK = 0x3000,  // promotion piece: 0 knight ... 3 queen
    MOVE_KIND_MASK = 0xC000,
    MOVE_NORMAL = 0,
    MOVE_CASTLE = 0x4000,
    MOVE_PROMOTION = 0x8000,
    MOVE_EN_PASSANT = 0xC000,
    MOVE_PROMOTE_KNIGHT = 0x8000,
    MOVE_PROMOTE_BISHOP = 0x9000,
    MOVE_PROMOTE_ROOK = 0xA000,
    MOVE_PROMOTE_QUEEN = 0xB000,
};
constexpr Index64 move_to(Move m) { return m & 63; }
constexpr Index64 move_from(Move m) { return (m >> 6) & 63; }
constexpr int move_kind(Move m) { return m & MOVE_KIND_MASK; }
constexpr Square move_to_square(Move m) { return index_to_square(m & 63); }
constexpr Square move_from_square(Move m) { return index_to_square((m >> 6) & 63); }
constexpr bool move_is_real(Move m) { return m != MOVE_NONE && m != MOVE_NULL; }
constexpr Move move_make(Square from_square, Square to_square, int kind_bits = 0) {
    return Move((square_to_index(from_square) << 6) | square_to_index(to_square) | kind_bits);
}

constexpr int MAX_MOVES = 256;
struct MoveList {
    int count;
    Move moves[MAX_MOVES];
    int16_t values[MAX_MOVES];
};

// Writes the coordinate text ("e2e4", "e7e8q", "null"); false (nothing written) when size < 6.
bool move_format(Move move, char* buffer, int size);
// The move code of a coordinate word against this board, 0 when the text is not well formed.
Move move_parse(const Board* board, const char* text);
int move_promotion_piece(Move move);
char piece_letter(int piece);

// ---------------------------------------------------------------------------
// Attack tables (indexed by delta + DELTA_BIAS) and attack tests.
// ---------------------------------------------------------------------------
constexpr int DELTA_BIAS = 119;
constexpr int DELTA_TABLE_SIZE = 239;
extern int king_distance[DELTA_TABLE_SIZE];
inline int square_distance(Square from, Square to) { return king_distance[to - from + DELTA_BIAS]; }
extern int line_step[DELTA_TABLE_SIZE];
extern int move_step[DELTA_TABLE_SIZE];
extern int attack_mask[DELTA_TABLE_SIZE];
extern int line_mask[35];  // indexed by step + 17
// King approach (king safety): kind 0 knight, 1 bishop, 2 rook, 3 queen.
extern int approach_kind[256];
extern int king_approach[4][DELTA_TABLE_SIZE][4];  // offsets, 0-terminated, at most two
extern int king_approach_count[4][DELTA_TABLE_SIZE];

// Rays by direction 0..7 (steps -17, -16, -15, -1, 1, 15, 16, 17; 0..3 run to lower
// indices) and index64, built at compile time.
struct RayTables {
    uint64_t mask[8][64];           // the squares along the ray
    uint64_t stop[8][64];           // the ray's last square, or the origin for an empty ray
    uint8_t between_count[64][64];  // squares passed from the first to the second on a ray
    int8_t direction[35];           // by step + 17, -1 for other steps
    uint64_t lines[2][64];          // all four rays: [0] the diagonals, [1] the file and rank
};
extern const RayTables ray_tables;

// Directions 0, 2, 5 and 7 (steps -17, -15, 15, 17) are the diagonals.
constexpr bool ray_is_diagonal(int d) { return (0xA5 >> d) & 1; }

// By index64: the squares a knight, a king, a pawn of each colour attacks.
struct StepTables {
    uint64_t knight[64];
    uint64_t king[64];
    uint64_t pawn[2][64];
};
extern const StepTables step_attacks;

// The nearest man (index64) seen from index64 `origin` along direction `d`; the ray's last
// square when the ray is empty, `origin` when the ray has no squares.
inline Index64 ray_first(uint64_t occupied, int d, Index64 origin) {
    const uint64_t b = (occupied & ray_tables.mask[d][origin]) | ray_tables.stop[d][origin];
    return d >= 4 ? bit_first(b) : bit_last(b);
}
inline uint64_t square_bit(Square sq) { return uint64_t(1) << index_from_square[sq]; }

// Can the man on `from` (not a pawn) reach `to` by its movement rules, over empty squares?
inline bool piece_reaches(const int* sq, Square from, Square to) {
    const int delta = to - from + DELTA_BIAS;
    if (!(attack_mask[delta] & sq[from])) return false;
    const int step = move_step[delta];
    int t = from + step;
    while (t != to && sq[t] == EMPTY) t += step;
    return t == to;
}

struct CheckInfo {
    int count;
    Square squares[3];  // checkers, 0-terminated
    int steps[3];    // unit step from the king towards a sliding checker, 0 for pawn/knight
};

void distance_table_init();
void attack_tables_init();
bool square_attacked(const Board* board, Square square, int colour);
int board_checkers(const Board* board, CheckInfo* info);
bool piece_is_pinned(const Board* board, Square square);
// The side to move's men (not `king` itself) that stand alone between a slider of
// `slider_colour` and `king`: pinned men, or men whose move may uncover a check.
// Writes at most 16 squares to `out` and returns their number.
int board_line_blockers(const Board* board, int slider_colour, Square king, Square* out);

// ---------------------------------------------------------------------------
// Move generation (pseudo-legal unless stated).
// ---------------------------------------------------------------------------
void generate_moves(MoveList* list, const Board* board);       // resets the list
void generate_regular(MoveList* list, const Board* board);
// MVV/LVA order values (types pawn 0 ... king 5): a capture by the victim first, then the
// cheaper mover; a promotion that takes nothing below every capture.
constexpr int capture_value(int victim_type, int mover_type) { return 6 * victim_type - mover_type + 5; }
constexpr int promotion_value(int piece_type) { return piece_type - 5; }
// Captures and promotions (not en passant); each with its order value in values
// (capture_value; promotion_value for a promotion that takes nothing).
void generate_captures(MoveList* list, const Board* board);
void generate_quiet(MoveList* list, const Board* board);
void generate_castling(MoveList* list, const Board* board);
void generate_en_passant(MoveList* list, const Board* board, Square ep_square);
void generate_quiet_checks(MoveList* list, const Board* board);
void generate_checks(MoveList* list, Board* board);            // resets the list
void add_if_check(MoveList* list, Board* board, Move move);     // board left unchanged
// Resets the list; returns 1 when stop_at_first is set and an evasion exists, else 0.
int generate_evasions(MoveList* list, const Board* board, const CheckInfo* info, bool legal_only,
                      bool stop_at_first);

// ---------------------------------------------------------------------------
// Make and unmake.
// ---------------------------------------------------------------------------
// The board's fields from turn to pst_endgame (history_count among them) and its three keys
// stand together, so that make and unmake save and restore them as two blocks.
constexpr size_t BOARD_STATE_BYTES = offsetof(Board, pst_endgame) + sizeof(int) - offsetof(Board, turn);
constexpr size_t BOARD_KEY_BYTES = offsetof(Board, material_key) + sizeof(uint64_t) - offsetof(Board, key);
static_assert(BOARD_STATE_BYTES == 8 * sizeof(int) && BOARD_KEY_BYTES == 3 * sizeof(uint64_t),
              "the saved fields of Board must stay together");

struct MoveUndo {
    alignas(8) uint8_t state[BOARD_STATE_BYTES];  // Board::turn ... Board::pst_endgame
    uint64_t keys[3];                             // Board::key, pawn_key, material_key
    uint8_t captured;
    int capture_at;
    int captured_piece;
    int captured_index;
    int mover_index;
};

struct NullUndo {
    int turn;
    int ep_square;
    int fifty;
    int capture_square;
    uint64_t key;
};

// The king's and the rook's squares before and after a castling move on this board.
struct CastleSquares {
    int king_from, king_to, rook_from, rook_to;
};
CastleSquares castle_squares(const Board* board, Move move);
void make_move(Board* board, Move move, MoveUndo* undo);
void unmake_move(Board* board, Move move, const MoveUndo* undo);
void make_null_move(Board* board, NullUndo* undo);
void unmake_null_move(Board* board, const NullUndo* undo);

// ---------------------------------------------------------------------------
// Legality and static exchange.
// ---------------------------------------------------------------------------
bool move_is_pseudo_legal(const Board* board, Move move);
// Valid only when the side to move is not in check.
bool move_legal_test(const Board* board, Move move);
void generate_legal(MoveList* list, const Board* board);
// The number of moves generate_legal would list, counted without listing them.
int count_legal_moves(const Board* board);
bool board_is_mated(const Board* board);
int static_exchange(const Board* board, Move move);
