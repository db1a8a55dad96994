// Colour-swap symmetry: a position and its mirror image with the colours
// exchanged must evaluate alike for the side to move. Any term that treats
// white and black differently by mistake breaks it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "eval_test_util.h"

// Placement, side, castling and en-passant fields, for failure messages.
inline std::string board_fen(const Board* board) {
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const int piece = board->squares[square_make(file, rank)];
            if (piece == EMPTY) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += "PpNnBbRrQqKk"[piece_kind12[piece]];
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += board->turn == WHITE ? " w " : " b ";
    std::string castling;
    if (board->castle_rights & 1) castling += 'K';
    if (board->castle_rights & 2) castling += 'Q';
    if (board->castle_rights & 4) castling += 'k';
    if (board->castle_rights & 8) castling += 'q';
    fen += castling.empty() ? "-" : castling;
    fen += ' ';
    if (board->ep_square) {
        fen += char('a' + square_file(board->ep_square));
        fen += char('1' + square_rank(board->ep_square));
    } else {
        fen += '-';
    }
    return fen;
}

// The board mirrored by rank with the colours exchanged.
inline std::unique_ptr<Board> colour_swapped(const Board* board) {
    auto out = std::make_unique<Board>();
    std::memset(out.get(), 0, sizeof(Board));
    for (int sq = 0; sq < 256; sq++) out->squares[sq] = EDGE;
    for (int i = 0; i < 64; i++) {
        const int sq = square_from_index[i];
        int piece = board->squares[sq];
        if (piece & PAWN_BITS) piece ^= WHITE_PAWN ^ BLACK_PAWN;
        else if (piece != EMPTY) piece ^= WHITE_BIT | BLACK_BIT;
        out->squares[sq ^ 0xF0] = piece;
    }
    out->turn = board->turn ^ 1;
    out->castle_rights = ((board->castle_rights & 3) << 2) | ((board->castle_rights >> 2) & 3);
    out->ep_square = board->ep_square ? board->ep_square ^ 0xF0 : 0;
    out->fifty = board->fifty;
    board_init_list(out.get());
    return out;
}

// Plays random legal moves from each FEN and compares, at every position where
// the side to move is not in check, the evaluation with that of its colour swap.
// Needs draw score 0: the draw score is not mirrored by a colour swap.
inline void expect_colour_swap_symmetry(const std::vector<const char*>& fens, int walks, int plies,
                                        unsigned seed = 12345) {
    eval_test_init();
    DrawScore contempt(0);
    std::mt19937 random(seed);
    int compared = 0;
    for (const char* fen : fens) {
        for (int walk = 0; walk < walks; walk++) {
            auto board = board_of(fen);
            for (int ply = 0; ply <= plies; ply++) {
                if (!side_to_move_in_check(board.get())) {
                    auto swapped = colour_swapped(board.get());
                    const int score = full_eval(board.get());
                    const int mirror = full_eval(swapped.get());
                    compared++;
                    if (score != mirror) {
                        ADD_FAILURE() << board_fen(board.get()) << " scores " << score << ", its colour swap "
                                      << board_fen(swapped.get()) << " scores " << mirror;
                        return;
                    }
                }
                MoveList list;
                generate_legal(&list, board.get());
                if (list.count == 0) break;
                MoveUndo undo;
                make_move(board.get(), list.moves[random() % list.count], &undo);
            }
        }
    }
    EXPECT_GT(compared, 0);
}
