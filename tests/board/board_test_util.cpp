/*
 * Turns FEN text into boards and runs the engine's own move generator on them, giving the board
 * tests results they can compare: sets of moves, move texts and leaf counts. Boards come from
 * board_at, which first sees to it that the fixed tables exist, since FEN set-up and move
 * generation run on top of them.
 */
#include "board_test_util.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shell/shell.h"

void board_test_tables() {
    static bool done = false;
    if (done) return;
    board_tables_init();
    piece_tables_init();
    piece_value_init();
    distance_table_init();
    attack_tables_init();
    castle_keys_init();
    done = true;
}

Board board_at(const std::string& fen, bool chess960) {
    board_test_tables();
    // The caller gets a copy, so boards from separate calls are independent although this one is
    // overwritten each time.
    static Board b;
    // A rejected FEN fails the test instead of ending the test process.
    bool throws = shell_exit_throws;
    shell_exit_throws = true;
    try {
        board_from_fen(&b, fen.c_str(), chess960);
    } catch (const EngineExit&) {
        ADD_FAILURE() << "FEN rejected: " << fen;
        // Two bare kings give the caller a usable board, so the test can run on after the recorded
        // failure.
        board_from_fen(&b, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    }
    shell_exit_throws = throws;
    return b;
}

std::string move_text(Move m) {
    char text[8];
    move_format(m, text, sizeof text);
    return text;
}

std::set<int> move_set(const MoveList& list) {
    std::set<int> s;
    for (int i = 0; i < list.count; i++) s.insert(list.moves[i]);
    return s;
}

std::vector<PerftCase> perft_cases(const std::string& file) {
    std::vector<PerftCase> cases;
    std::ifstream in(std::string(CORVANE_TEST_DATA) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        size_t semi = line.find(" ;");
        if (semi == std::string::npos) continue;
        PerftCase c;
        c.fen = line.substr(0, semi);
        std::istringstream rest(line.substr(semi));
        std::string field;
        // " ;D1 20 ;D2 400" gives counts {20, 400}. The digit after D is not read: a count's place
        // comes from its order, so a line must list its depths from 1 without gaps.
        while (rest >> field) {
            if (field.size() < 3 || field[0] != ';' || field[1] != 'D') continue;
            uint64_t n;
            rest >> n;
            c.counts.push_back(n);
        }
        cases.push_back(c);
    }
    return cases;
}

bool mover_left_king_attacked(const Board& b) {
    // make_move has already passed the turn, so the mover is the other colour; slot 0 of a piece
    // list holds the king.
    int mover = b.turn ^ 1;
    return square_attacked(&b, b.pieces[mover][0], b.turn);
}

std::set<std::string> legal_after(const std::string& fen, const std::string& moves, bool chess960) {
    Board b = board_at(fen, chess960);
    MoveList list;
    generate_legal(&list, &b);
    std::istringstream words(moves);
    for (std::string word; words >> word;) {
        int i = 0;
        while (i < list.count && move_text(list.moves[i]) != word) i++;
        // The list still belongs to the position reached so far, so its moves are the ones
        // returned.
        if (i == list.count) break;
        MoveUndo undo;
        make_move(&b, list.moves[i], &undo);
        board_history_trim(&b);
        generate_legal(&list, &b);
    }
    std::set<std::string> texts;
    for (int i = 0; i < list.count; i++) texts.insert(move_text(list.moves[i]));
    return texts;
}

uint64_t perft_by_making(Board* b, int depth) {
    MoveList list;
    generate_legal(&list, b);
    // The last ply is counted from the list without being played. Depth 0 would miss this stop and
    // recurse into negative depths.
    if (depth == 1) return uint64_t(list.count);
    uint64_t nodes = 0;
    for (int i = 0; i < list.count; i++) {
        MoveUndo undo;
        make_move(b, list.moves[i], &undo);
        nodes += perft_by_making(b, depth - 1);
        unmake_move(b, list.moves[i], &undo);
    }
    return nodes;
}
