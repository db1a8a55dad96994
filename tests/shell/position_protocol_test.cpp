// The position command through the engine binary. The engine shows no board, so the
// position a move list reaches is read from a MultiPV search: with at most ten legal
// moves every one of them heads a line, and that set must be the legal moves of the
// position meant. The cases are built so that a wrongly played castling, capture en
// passant or promotion, or a list that does not stop at a bad move, changes the set.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "board/board_test_util.h"
#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

struct Session {
    Lines before_go;  // what the engine wrote between start-up and the search
    Lines search;     // everything up to and including bestmove
};

Session search_after(const std::string& position, bool chess960 = false) {
    EngineProcess e;
    e.line("setoption name OwnBook value false");
    e.line("setoption name MultiPV value 10");
    if (chess960) e.line("setoption name UCI_Chess960 value true");
    e.line(position);
    e.line("isready");
    Session s;
    s.before_go = e.read_until("readyok");
    EXPECT_FALSE(s.before_go.empty()) << position;
    e.line("go depth 2");
    s.search = e.read_until("bestmove", 60000);
    EXPECT_FALSE(s.search.empty()) << "no bestmove after " << position;
    e.line("quit");
    EXPECT_EQ(e.wait_exit(), 0);
    return s;
}

// The first moves of the PV lines of the deepest iteration.
std::set<std::string> root_moves(const Lines& lines) {
    static const std::regex pv_line(R"(info multipv \d+ depth (\d+) .* pv (\S+).*)");
    std::set<std::string> moves;
    int deepest = 0;
    std::smatch m;
    for (const std::string& l : lines) {
        if (!std::regex_match(l, m, pv_line)) continue;
        int depth = std::stoi(m[1]);
        if (depth > deepest) moves.clear(), deepest = depth;
        if (depth == deepest) moves.insert(m[2]);
    }
    return moves;
}

Lines info_strings(const Lines& lines) {
    Lines kept;
    for (const std::string& l : lines)
        if (starts_with(l, "info string")) kept.push_back(l);
    return kept;
}

}  // namespace

TEST(PositionProtocol, MoveListsReachTheMeantPosition) {
    struct Case {
        const char* line;
        const char* fen;        // the position the line must leave
        const char* complaint;  // the engine's line for a rejected move, or "" for none
    } cases[] = {
        // a rook left in its corner would leave the f-file free and hold the h- or a-file
        {"position fen 6k1/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1", "6k1/8/8/8/8/8/8/5RK1 b - - 1 1", ""},
        {"position fen r3k3/8/8/8/8/8/8/1K6 b q - 0 1 moves e8c8", "2kr4/8/8/8/8/8/8/1K6 w - - 1 2", ""},
        // the double step offers the capture en passant; the capture removes the pawn
        {"position fen 7k/8/8/8/3p4/8/4P3/K7 w - - 0 1 moves e2e4", "7k/8/8/8/3pP3/8/8/K7 b - e3 0 1", ""},
        {"position fen 7k/8/8/8/3p4/8/4P3/K7 w - - 0 1 moves e2e4 d4e3", "7k/8/8/8/8/4p3/8/K7 w - - 0 2", ""},
        // a queen on a8 would take g8 from the king, a knight on a1 would leave g1 free
        {"position fen 7k/P7/8/8/8/8/8/K7 w - - 0 1 moves a7a8n", "N6k/8/8/8/8/8/8/K7 b - - 0 1", ""},
        {"position fen k7/8/8/8/8/8/p7/7K b - - 0 1 moves a2a1r", "k7/8/8/8/8/8/8/r6K w - - 0 2", ""},
        {"position startpos moves f2f3 e7e5 g2g4 d8h4",
         "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", ""},
        {"position   fen 7k/8/8/8/3p4/8/4P3/K7 w - - 0 1   moves   e2e4    d4e3 ",
         "7k/8/8/8/8/4p3/8/K7 w - - 0 2", ""},
        // an illegal or malformed move stops the list where it stands
        {"position fen 6k1/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1 g8f8 g8g7", "6k1/8/8/8/8/8/8/5RK1 b - - 1 1",
         "info string illegal move g8f8"},
        {"position fen 6k1/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1 z9 g8g7", "6k1/8/8/8/8/8/8/5RK1 b - - 1 1",
         "info string illegal move z9"},
    };
    for (const Case& c : cases) {
        std::set<std::string> expected = legal_after(c.fen);
        ASSERT_LE(expected.size(), 10u) << c.fen;
        Session s = search_after(c.line);
        EXPECT_EQ(root_moves(s.search), expected) << c.line;
        if (expected.empty() && !s.search.empty()) {
            EXPECT_EQ(s.search.back(), "bestmove (none)") << c.line;
        }
        Lines complaints;
        if (*c.complaint) complaints.push_back(c.complaint);
        EXPECT_EQ(info_strings(s.before_go), complaints) << c.line;
    }
}

TEST(PositionProtocol, Chess960CastlingInAndOut) {
    struct Case {
        const char* line;
        const char* fen;  // the position the line must leave, or the one searched
        const char* complaint;
    } cases[] = {
        // Shredder-FEN and X-FEN; the king onto its rook castles, the rook lands beside the king
        {"position fen 3k4/8/8/8/8/8/8/1R2K3 w B - 0 1 moves e1b1", "3k4/8/8/8/8/8/8/2KR4 b - - 1 1", ""},
        {"position fen 3k4/8/8/8/8/8/8/1R2K3 w Q - 0 1 moves e1b1", "3k4/8/8/8/8/8/8/2KR4 b - - 1 1", ""},
        // king or rook already on its destination
        {"position fen 3k4/8/8/8/8/8/8/R1K5 w A - 0 1 moves c1a1", "3k4/8/8/8/8/8/8/2KR4 b - - 1 1", ""},
        {"position fen 6k1/8/8/8/8/8/8/4KR2 w F - 0 1 moves e1f1", "6k1/8/8/8/8/8/8/5RK1 b - - 1 1", ""},
        {"position fen 1r1k4/8/8/8/8/8/8/4K3 b b - 0 1 moves d8b8", "2kr4/8/8/8/8/8/8/4K3 w - - 1 2", ""},
        // the engine's own lines castle as the king taking its rook
        {"position fen 3k4/8/8/8/8/8/6PP/5K1R w H - 0 1", "3k4/8/8/8/8/8/6PP/5K1R w H - 0 1", ""},
    };
    for (const Case& c : cases) {
        std::set<std::string> expected = legal_after(c.fen, "", true);
        ASSERT_LE(expected.size(), 10u) << c.fen;
        Session s = search_after(c.line, true);
        EXPECT_EQ(root_moves(s.search), expected) << c.line;
        Lines complaints;
        if (*c.complaint) complaints.push_back(c.complaint);
        EXPECT_EQ(info_strings(s.before_go), complaints) << c.line;
    }
    EXPECT_EQ(legal_after("3k4/8/8/8/8/8/6PP/5K1R w H - 0 1", "", true).count("f1h1"), 1u);

    // The start position in Fischer Random mode castles as e1h1; a two-square king step is
    // never castling there, and king-takes-rook is not castling in standard chess.
    std::string opening = "position startpos moves g1f3 g8f6 g2g3 g7g6 f1g2 f8g7 ";
    Session s = search_after(opening + "e1h1", true);
    EXPECT_EQ(info_strings(s.before_go), Lines{});
    s = search_after(opening + "e1g1", true);
    EXPECT_EQ(info_strings(s.before_go), Lines{"info string illegal move e1g1"});
    s = search_after(opening + "e1h1");
    EXPECT_EQ(info_strings(s.before_go), Lines{"info string illegal move e1h1"});
    s = search_after("position fen 6k1/8/8/8/8/8/8/4KR2 w F - 0 1 moves e1g1", true);
    EXPECT_EQ(info_strings(s.before_go), Lines{"info string illegal move e1g1"});
}
