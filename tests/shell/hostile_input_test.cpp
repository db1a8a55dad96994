// Hostile input through the real engine binary: oversized, out-of-range and malformed
// positions, option values, go arguments, input lines and book files. After each the
// engine must still answer, with a legal move where it searches.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_test_util.h"
#include "book/book_file.h"
#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Legal moves, as text, of `fen` after the listed moves; the moves are played up to the
// first one that is not legal, as the engine's position command does.
std::set<std::string> legal_after(const std::string& fen, const std::string& moves = "") {
    Board b = board_at(fen);
    auto legal = [&b]() {
        MoveList list;
        Board copy = b;
        generate_legal(&list, &copy);
        std::set<std::string> out;
        for (int i = 0; i < list.count; i++) out.insert(move_text(list.moves[i]));
        return std::pair<MoveList, std::set<std::string>>(list, out);
    };
    for (const std::string& w : words(moves)) {
        auto [list, texts] = legal();
        bool played = false;
        for (int i = 0; i < list.count && !played; i++) {
            if (move_text(list.moves[i]) != w) continue;
            MoveUndo undo;
            make_move(&b, list.moves[i], &undo);
            board_history_trim(&b);
            played = true;
        }
        if (!played) break;
    }
    return legal().second;
}

// The move of the "bestmove" line that ends `lines`; its ponder move must answer it.
std::string bestmove_in(const Lines& lines) {
    if (lines.empty() || !starts_with(lines.back(), "bestmove ")) return "";
    auto w = words(lines.back());
    return w.size() >= 2 ? w[1] : "";
}

// An engine with the book off (unless a test turns it on), driven as a GUI does.
struct Session : EngineProcess {
    Session() { line("setoption name OwnBook value false"); }
    bool ready(int timeout_ms = 10000) {
        line("isready");
        return !read_until("readyok", timeout_ms).empty();
    }
    Lines go(const std::string& go_line, int timeout_ms = 20000) {
        line(go_line);
        return read_until("bestmove", timeout_ms);
    }
    // The engine survived: it answers isready, searches once more and is still running.
    void expect_alive(const std::string& what) {
        EXPECT_TRUE(ready()) << what;
        line("position startpos");
        std::string best = bestmove_in(go("go depth 1"));
        EXPECT_EQ(legal_after(START_FEN).count(best), 1u) << what << ": bestmove '" << best << "'";
    }
};

const std::string shuffle = " g1f3 g8f6 f3g1 f6g8";
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

}  // namespace

// Positions at and past the limits of the board: each is set up and searched, and
// the bestmove is legal in it.
TEST(HostileInput, ExtremePositionsAreSearched) {
    struct Case {
        const char* name;
        std::string fen;
        std::string moves;  // moves after the FEN ("" for none)
        const char* go;
        int warnings;       // "illegal position!" lines expected before the search
        bool drawn;         // every score is the draw by the fifty-move rule
    } cases[] = {
        // Text after the halfmove clock is never read, however long.
        {"long FEN", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1 " + std::string(5000, 'x'), "", "go depth 4", 0, false},
        // Oversized halfmove clocks are clamped: the fifty-move draw, no overrun of the history.
        {"halfmove 999999", "4k3/8/8/8/8/8/8/Q3K3 w - - 999999 1", "", "go depth 5", 0, true},
        {"halfmove 3000 digits", "4k3/8/8/8/8/8/8/Q3K3 w - - " + std::string(3000, '9') + " 1", "",
         "go depth 5", 0, true},
        // Two checkers (rook and bishop) are a legal double check.
        {"double check", "4r2k/8/8/8/1b6/8/8/4K3 w - - 0 1", "", "go depth 5", 0, false},
        // Ten white bishops: warned twice, then played.
        {"ten bishops", "4k3/8/8/8/8/BBBBB3/BBBBB3/4K3 w - - 0 1", "", "go depth 4", 2, false},
        // Nine queens a side, and the position with 218 legal moves.
        {"18 queens blocked", "qqqqqqqk/qqpppppp/8/8/8/8/QQPPPPPP/QQQQQQQK w - - 0 1", "", "go depth 3", 0, false},
        {"218 moves", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", "", "go depth 4", 0, false},
        // Open board: the quiescence search alone runs for a long while, so the clock
        // must be able to end the first iteration.
        {"18 queens open", "1Qq3qk/4Q1pp/Q4q2/q1qQ4/4q3/1q2Q3/PPqQQ3/KQ1q2Q1 w - - 0 1", "", "go movetime 300",
         0, false},
        {"18 queens open, black", "1Qq3qk/4Q1pp/Q4q2/q1qQ4/4q3/1q2Q3/PPqQQ3/KQ1q2Q1 b - - 0 1", "",
         "go wtime 1000 btime 1000", 0, false},
        // A long legal game: 12000 plies of knight shuffles, then a pawn move.
        {"12001 plies", START_FEN, repeat(shuffle, 3000) + " e2e4", "go depth 5", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session e;
        std::string position = "position fen " + c.fen;
        if (!c.moves.empty()) position += " moves" + c.moves;
        ASSERT_LT(position.size(), 65536u);
        e.line(position);
        long long t = now_ms();
        Lines lines = e.go(c.go, 10000);
        EXPECT_LT(now_ms() - t, 3000);
        std::string best = bestmove_in(lines);
        testing::internal::CaptureStdout();  // the warning of the ten bishops, in this process too
        std::set<std::string> legal = legal_after(c.fen, c.moves);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(legal.count(best), 1u) << "bestmove '" << best << "'";
        int warnings = 0, scores = 0;
        for (const std::string& l : lines) {
            if (l == "illegal position!") warnings++;
            if (l.find(" score ") == std::string::npos) continue;
            scores++;
            if (c.drawn) {
                EXPECT_NE(l.find(" score cp 0 "), std::string::npos) << l;
            }
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_GT(scores, 0);
        e.expect_alive(c.name);
    }
}

// A position the engine cannot take ends it with the board's own message and status 1.
TEST(HostileInput, ImpossiblePositionsEndTheEngine) {
    struct Case {
        std::string fen;
        const char* message;
    } cases[] = {
        {std::string(5000, '1'), "board_from_fen(): bad FEN (pos=8)\n"},
        {std::string(5000, 'Q'), "board_from_fen(): bad FEN (pos=8)\n"},
        // Three men check the white king: rook, bishop and knight.
        {"4r2k/8/8/8/1b6/3n4/8/4K3 w - - 0 1", "board_init_list(): illegal position\n"},
        // Nine queens each, both kings in check.
        {"QQQQQQQk/QQ6/8/8/8/8/qq6/qqqqqqqK w - - 0 1", "board_init_list(): illegal position\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen.substr(0, 60));
        RunResult r = run_binary(CORVANE_ENGINE, {}, "position fen " + c.fen + "\ngo depth 1\nisready\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        for (const std::string& l : r.out) EXPECT_FALSE(starts_with(l, "bestmove") || l == "readyok") << l;
    }
}
