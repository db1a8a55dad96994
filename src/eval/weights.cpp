// Evaluation weights read from the options, and the small tables built with them.
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "base/base.h"

int piece_activity_weight = 256;
int passed_pawn_weight = 256;
int pawn_shelter_weight = 256;
int pawn_storm_weight = 10;
int king_attack_weight = 20;
int knowledge_weight = 50;

uint8_t mobility_target[2][256];
int attacker_units[256];

void eval_weights_read() {
    piece_activity_weight = percent_weight(option_int("Piece Activity"));
    passed_pawn_weight = percent_weight(option_int("Passed Pawns"));
    pawn_shelter_weight = percent_weight(option_int("Pawn Shelter"));
    pawn_storm_weight = option_int("Pawn Storm") / 10;
    king_attack_weight = option_int("King Attack") / 5;
    const int knowledge = option_int("Chess Knowledge");
    // The maximum switches lazy evaluation off.
    knowledge_weight = knowledge == 500 ? EVAL_LIMIT : knowledge / 2;

    std::memset(mobility_target, 0, sizeof mobility_target);
    mobility_target[WHITE][EMPTY] = 1;
    mobility_target[BLACK][EMPTY] = 1;
    // Kind k is a man of colour k & 1; every enemy man is a target.
    for (int k = 0; k < 12; k++) mobility_target[k & 1][piece_of_kind12[k ^ 1]] = 1;

    std::memset(attacker_units, 0, sizeof attacker_units);
    attacker_units[WHITE_KNIGHT] = attacker_units[BLACK_KNIGHT] = 1;
    attacker_units[WHITE_BISHOP] = attacker_units[BLACK_BISHOP] = 1;
    attacker_units[WHITE_ROOK] = attacker_units[BLACK_ROOK] = 2;
    attacker_units[WHITE_QUEEN] = attacker_units[BLACK_QUEEN] = 4;
    eval_cache_clear();
}

void eval_tables_build() {
    pawn_params_read();
    pawn_table_init();
    material_params_read();
    material_table_init();
    pst_build();
    eval_weights_read();
    eval_pieces_tables_build();
}
