// Setting a board up from FEN text and completing its derived fields.
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "base/base.h"

namespace {

[[noreturn]] void bad_fen(int pos) { fatal_error("board_from_fen(): bad FEN (pos=%d)\n", pos); }
[[noreturn]] void illegal_position() { fatal_error("board_init_list(): illegal position\n"); }

int fen_code(char c) {
    if (c == 0) return 0;
    const char* p = strchr(piece_letters, c);
    return p ? piece_of_kind12[p - piece_letters] : 0;
}

// Men of `colour` that attack `square`, without the bound of the check record.
int attacker_count(const Board* board, int square, int colour) {
    int count = 0;
    int pawn = pawn_of_colour[colour];
    int behind = square - pawn_forward[colour];
    if (board->squares[behind + 1] == pawn) count++;
    if (board->squares[behind - 1] == pawn) count++;
    for (int i = 0; i < board->piece_count[colour]; i++)
        if (piece_reaches(board->squares, board->pieces[colour][i], square)) count++;
    return count;
}

// The castling field of a Fischer Random FEN, from `pos` to the blank after it. Each letter
// names a rook: a file letter that rook, K/Q (k/q) the outermost rook on that side of the
// king. A right stands only when the king is on its first rank with that rook of its own
// colour beside it; the first letter for a side wins. Returns the position after the field.
int read_castling_960(Board* board, const char* fen, int pos) {
    for (; fen[pos] != ' '; pos++) {
        const char c = fen[pos];
        const int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
        const char upper = colour == BLACK ? char(c - 32) : c;
        if (upper != 'K' && upper != 'Q' && (upper < 'A' || upper > 'H')) bad_fen(pos);
        const int rank = colour == WHITE ? 0 : 7;
        const int king = KING_BIT | colour_bit(colour), rook = ROOK_BIT | colour_bit(colour);
        int king_file = -1;
        for (int f = 0; f < 8; f++)
            if (board->squares[square_make(f, rank)] == king) king_file = f;
        if (king_file < 0) continue;
        int rook_file = -1;
        if (upper == 'K' || upper == 'Q') {
            const int step = upper == 'K' ? -1 : 1;
            for (int f = upper == 'K' ? 7 : 0; f != king_file; f += step)
                if (board->squares[square_make(f, rank)] == rook) {
                    rook_file = f;
                    break;
                }
        } else if (board->squares[square_make(upper - 'A', rank)] == rook) {
            rook_file = upper - 'A';
        }
        if (rook_file < 0 || rook_file == king_file) continue;
        const bool long_side = rook_file < king_file;
        const int right = long_side ? castle_long_right[colour] : castle_short_right[colour];
        if (board->castle_rights & right) continue;
        board->castle_rights |= right;
        board->castle_rook[2 * colour + long_side] = uint8_t(square_make(rook_file, rank));
    }
    return pos;
}

// The rights each square keeps: a move from or to the king's square or a castling rook's
// square gives up the rights tied to it.
void castle_layout_init(Board* board) {
    if (!board->chess960) {
        board->castle_rook[0] = SQ_H1, board->castle_rook[1] = SQ_A1;
        board->castle_rook[2] = SQ_H8, board->castle_rook[3] = SQ_A8;
    }
    for (int sq = 0; sq < 256; sq++) board->castle_mask[sq] = CASTLE_ALL;
    for (int colour = 0; colour < 2; colour++) {
        const int both = castle_short_right[colour] | castle_long_right[colour];
        int king = colour == WHITE ? SQ_E1 : SQ_E8;
        if (board->chess960 && (board->castle_rights & both)) king = board->pieces[colour][0];
        board->castle_mask[king] &= uint8_t(~both);
        for (int slot = 2 * colour; slot < 2 * colour + 2; slot++)
            if (board->castle_rook[slot] != 0)
                board->castle_mask[board->castle_rook[slot]] &= uint8_t(~(1 << slot));
    }
}

}  // namespace

void board_from_fen(Board* board, const char* fen, bool chess960) {
    for (int sq = 0; sq < 256; sq++) board->squares[sq] = EDGE;
    for (int i = 0; i < 64; i++) board->squares[square_from_index[i]] = EMPTY;
    board->turn = 1;
    board->castle_rights = 0;
    board->ep_square = 0;
    board->fifty = 0;

    int pos = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int file = 0;
        while (file < 8) {
            char c = fen[pos];
            if (c >= '1' && c <= '8') {
                if (file + (c - '0') > 8) bad_fen(pos);
                file += c - '0';
            } else {
                int code = fen_code(c);
                if (code == 0) bad_fen(pos);
                board->squares[square_make(file, rank)] = code;
                file++;
            }
            pos++;
        }
        if (fen[pos] != (rank > 0 ? '/' : ' ')) bad_fen(pos);
        pos++;
    }

    if (fen[pos] == 'w')
        board->turn = 0;
    else if (fen[pos] == 'b')
        board->turn = 1;
    else
        bad_fen(pos);
    pos++;
    if (fen[pos] != ' ') bad_fen(pos);
    pos++;

    board->chess960 = chess960 ? 1 : 0;
    for (int i = 0; i < 4; i++) board->castle_rook[i] = 0;
    if (fen[pos] == '-') {
        pos++;
    } else if (chess960) {
        pos = read_castling_960(board, fen, pos);
    } else {
        struct Right {
            char letter;
            int king_square, king, rook_square, rook, bit;
        };
        static const Right rights[4] = {{'K', SQ_E1, WHITE_KING, SQ_H1, WHITE_ROOK, CASTLE_WHITE_SHORT},
                                        {'Q', SQ_E1, WHITE_KING, SQ_A1, WHITE_ROOK, CASTLE_WHITE_LONG},
                                        {'k', SQ_E8, BLACK_KING, SQ_H8, BLACK_ROOK, CASTLE_BLACK_SHORT},
                                        {'q', SQ_E8, BLACK_KING, SQ_A8, BLACK_ROOK, CASTLE_BLACK_LONG}};
        for (const Right& r : rights) {
            if (fen[pos] != r.letter) continue;
            pos++;
            if (board->squares[r.king_square] == r.king && board->squares[r.rook_square] == r.rook)
                board->castle_rights |= r.bit;
        }
    }
    if (fen[pos] != ' ') bad_fen(pos);
    pos++;

    if (fen[pos] == '-') {
        pos++;
    } else {
        if (fen[pos] < 'a' || fen[pos] > 'h') bad_fen(pos);
        int column = file_from_char(fen[pos]);
        pos++;
        if (fen[pos] != (board->turn == 0 ? '6' : '3')) bad_fen(pos);
        int row = rank_from_char(fen[pos]);
        pos++;
        // Kept only when a pawn of the side to move could take on it (the key's rule).
        int sq = 16 * row + column;
        int passed = sq ^ 16;
        int mover_pawn = pawn_of_colour[board->turn];
        if (board->squares[sq] == EMPTY && board->squares[passed] == pawn_of_colour[board->turn ^ 1] &&
            (board->squares[passed - 1] == mover_pawn || board->squares[passed + 1] == mover_pawn))
            board->ep_square = sq;
    }

    if (fen[pos] == ' ' && fen[pos + 1] >= '0' && fen[pos + 1] <= '9') {
        // Clamped so the key history always has room for the plies it implies.
        int fifty = 0;
        for (const char* p = fen + pos + 1; *p >= '0' && *p <= '9'; p++) {
            fifty = fifty * 10 + (*p - '0');
            if (fifty > BOARD_FIFTY_MAX) fifty = BOARD_FIFTY_MAX;
        }
        board->fifty = fifty;
    }

    board_init_list(board);
}

void board_init_list(Board* board) {
    for (int sq = 0; sq < 256; sq++) board->list_index[sq] = -1;
    board->occupied = board->men[WHITE] = board->men[BLACK] = 0;
    for (int i = 0; i < 64; i++) {
        const int man = board->squares[square_from_index[i]];
        if (man == EMPTY) continue;
        board->occupied |= uint64_t(1) << i;
        if (man & WHITE_BIT) board->men[WHITE] |= uint64_t(1) << i;
        if (man & BLACK_BIT) board->men[BLACK] |= uint64_t(1) << i;
    }
    board->total_count = 0;
    for (int k = 0; k < 12; k++) board->kind_count[k] = 0;
    if (board->fifty < 0) board->fifty = 0;
    if (board->fifty > BOARD_FIFTY_MAX) board->fifty = BOARD_FIFTY_MAX;

    for (int c = 0; c < 2; c++) {
        board->material[c] = 0;
        int count = 0;
        for (int i = 0; i < 64; i++) {
            int sq = square_from_index[i];
            int man = board->squares[sq];
            if (man == EMPTY) continue;
            if (piece_kind12[man] < 0) illegal_position();
            if (!(man & colour_bit(c)) || (man & PAWN_BITS)) continue;
            if (count == 16) illegal_position();
            board->pieces[c][count] = sq;
            board->list_index[sq] = count;
            count++;
            board->total_count++;
            board->kind_count[piece_kind12[man]]++;
            if (!(man & KING_BIT)) board->material[c] += piece_value[man];
        }
        if (board->kind_count[KIND_WK + c] != 1) illegal_position();
        // Deliberate: ten or more white bishops are only warned about (on standard output, as
        // the engine always has), not refused; the position is still searched.
        if (board->kind_count[KIND_WB] >= 10) printf("illegal position!\n");
        // Zero the whole tail, so lists compare equal whatever was removed and re-inserted.
        for (int i = count; i < 17; i++) board->pieces[c][i] = 0;
        board->piece_count[c] = count;
        // Stable insertion sort by type, highest first: king, queens, rooks, bishops, knights.
        for (int i = 1; i < count; i++) {
            int sq = board->pieces[c][i];
            int type = piece_type6[board->squares[sq]];
            int j = i;
            while (j > 0 && piece_type6[board->squares[board->pieces[c][j - 1]]] < type) {
                board->pieces[c][j] = board->pieces[c][j - 1];
                board->list_index[board->pieces[c][j]] = j;
                j--;
            }
            board->pieces[c][j] = sq;
            board->list_index[sq] = j;
        }

        for (int col = 0; col < 16; col++) board->pawn_files[c][col] = 0;
        int pawns = 0;
        int pawn = pawn_of_colour[c];
        for (int i = 0; i < 64; i++) {
            int sq = square_from_index[i];
            if (board->squares[sq] != pawn) continue;
            if (pawns == 8 || promotion_rank[sq]) illegal_position();
            board->pawns[c][pawns] = sq;
            board->list_index[sq] = pawns;
            pawns++;
            board->total_count++;
            board->kind_count[piece_kind12[pawn]]++;
            board->pawn_files[c][square_column(sq)] |= 1 << relative_rank(c, sq);
            board->material[c] += 100;
        }
        for (int i = pawns; i < 9; i++) board->pawns[c][i] = 0;
        board->pawn_count[c] = pawns;
        if (count + pawns > 16) illegal_position();
    }

    board->capture_square = 0;
    castle_layout_init(board);

    int opening = 0, endgame = 0;
    uint64_t key_pawns = 0;
    for (int c = 0; c < 2; c++) {
        for (int i = 0; i < board->piece_count[c]; i++) {
            int sq = board->pieces[c][i];
            const PstValue& v = piece_square_table.value[piece_kind12[board->squares[sq]]][index_from_square[sq]];
            opening += v.opening;
            endgame += v.endgame;
        }
        for (int i = 0; i < board->pawn_count[c]; i++) {
            int sq = board->pawns[c][i];
            int kind = piece_kind12[board->squares[sq]];
            const PstValue& v = piece_square_table.value[kind][index_from_square[sq]];
            opening += v.opening;
            endgame += v.endgame;
            key_pawns ^= piece_key(kind, index_from_square[sq]);
        }
    }
    board->pst_opening = opening;
    board->pst_endgame = endgame;

    for (int i = 0; i < board->fifty; i++) board->key_history[i] = 0;
    board->history_count = board->fifty;

    board->key = board_key(board);
    board->pawn_key = key_pawns;
    uint64_t key_material = 0;
    for (int k = 0; k < 12; k++)
        for (int n = 0; n < board->kind_count[k]; n++) key_material ^= polyglot_randoms[16 * k + n];
    board->material_key = key_material;

    // The side that has just moved may not be in check; the side to move may be checked
    // by at most two men (the check record has room for two).
    int mover = board->turn;
    if (square_attacked(board, board->pieces[mover ^ 1][0], mover)) illegal_position();
    if (attacker_count(board, board->pieces[mover][0], mover ^ 1) >= 3) illegal_position();
}

void board_history_trim(Board* board) {
    if (board->history_count <= BOARD_HISTORY_KEEP) return;
    if (board->fifty > BOARD_FIFTY_MAX) board->fifty = BOARD_FIFTY_MAX;
    // Repetition look-ups reach back at most `fifty` plies.
    int keep = board->fifty < board->history_count ? board->fifty : board->history_count;
    memmove(board->key_history, board->key_history + board->history_count - keep, sizeof(uint64_t) * keep);
    board->history_count = keep;
}
