// Playing levels as a GUI sees them: a limited engine moves legally within its clock,
// thinks for a while, answers stop, ponderhit and isready while it waits, plays
// different games, and analyses at full strength.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "board/board_test_util.h"
#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

const std::regex bestmove_re(R"(bestmove (\S+)( ponder (\S+))?)");
const std::regex nodes_re(R"(info time \d+ nodes (\d+) nps)");

struct LevelEngine : EngineProcess {
    explicit LevelEngine(int elo) {
        line("uci");
        EXPECT_FALSE(read_until("uciok").empty());
        line("setoption name OwnBook value false");
        line("setoption name UCI_LimitStrength value true");
        line("setoption name UCI_Elo value " + std::to_string(elo));
        line("isready");
        EXPECT_FALSE(read_until("readyok").empty());
    }
    // The move of the bestmove line that ends `lines`, or "".
    static std::string best(const Lines& lines) {
        std::smatch m;
        if (lines.empty() || !std::regex_match(lines.back(), m, bestmove_re)) return "";
        return m[1];
    }
};

const char* const MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";
const char* const HANGING_QUEEN = "rnb1kbnr/pppp1ppp/8/4p1q1/3P4/2N5/PPP1PPPP/R1BQKBNR w KQkq - 0 1";

TEST(LevelProtocol, LimitedSearchMovesLegallyWithinItsClockAfterThinking) {
    struct Case {
        int elo;
        const char* fen;
    } cases[] = {{1350, MIDDLEGAME}, {1800, HANGING_QUEEN}, {2200, MIDDLEGAME}};
    for (const Case& c : cases) {
        LevelEngine e(c.elo);
        e.line(std::string("position fen ") + c.fen);
        long long t = now_ms();
        // 10 s + 0.1 s: soft target about 0.52 s, the level waits for half of it.
        e.line("go wtime 10000 btime 10000 winc 100 binc 100");
        Lines lines = e.read_until("bestmove", 10000);
        long long spent = now_ms() - t;
        std::string move = LevelEngine::best(lines);
        EXPECT_EQ(legal_after(c.fen).count(move), 1u) << c.elo << ": " << move;
        EXPECT_GE(spent, 200) << c.elo << ": no instant moves when the clock allows thinking";
        EXPECT_LT(spent, 2000) << c.elo;

        // A short clock is never overstepped: 1.2 s left and no increment leaves 0.14 s.
        t = now_ms();
        e.line(std::string("position fen ") + c.fen);
        e.line("go wtime 1200 btime 1200");
        lines = e.read_until("bestmove", 5000);
        EXPECT_EQ(legal_after(c.fen).count(LevelEngine::best(lines)), 1u) << c.elo;
        EXPECT_LT(now_ms() - t, 600) << c.elo;
    }
}

TEST(LevelProtocol, WaitingLevelAnswersStopIsreadyAndPonderhit) {
    LevelEngine e(1400);
    e.line("position startpos");
    e.line("go movetime 20000");
    e.line("isready");
    Lines ready = e.read_until("readyok", 2000);
    EXPECT_FALSE(ready.empty());
    EXPECT_FALSE(any_starts_with(ready, "bestmove"));
    long long t = now_ms();
    e.line("stop");
    Lines lines = e.read_until("bestmove", 2000);
    EXPECT_LT(now_ms() - t, 1000);
    EXPECT_EQ(legal_after("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")
                  .count(LevelEngine::best(lines)), 1u);

    // Pondering: the budget is long spent, but the move waits for ponderhit.
    e.line("position startpos moves e2e4");
    e.line("go ponder wtime 10000 btime 10000 winc 100 binc 100");
    EXPECT_TRUE(e.read_until("bestmove", 1500).empty()) << "bestmove while pondering";
    t = now_ms();
    e.line("ponderhit");
    lines = e.read_until("bestmove", 3000);
    EXPECT_LT(now_ms() - t, 1000) << "the pondering time counts towards its pace";
    EXPECT_EQ(legal_after("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1")
                  .count(LevelEngine::best(lines)), 1u);
}

// The first plies of a game the engine plays against itself at this level, without clock.
std::string self_play(LevelEngine& e, int plies) {
    std::string moves;
    for (int i = 0; i < plies; i++) {
        e.line("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
        e.line("go depth 30");
        std::string m = LevelEngine::best(e.read_until("bestmove", 10000));
        if (m.empty() || m == "(none)") break;
        moves += " " + m;
    }
    return moves;
}

TEST(LevelProtocol, TwoGamesAtTheSameLevelDiffer) {
    // Two engines started together, as a GUI starts two games at once.
    LevelEngine a(1600), b(1600);
    std::string game_a = self_play(a, 16), game_b = self_play(b, 16);
    EXPECT_NE(game_a, game_b);
    EXPECT_GE(std::count(game_a.begin(), game_a.end(), ' '), 16);
}

TEST(LevelProtocol, AnalysisIsNeverWeakened) {
    LevelEngine e(1350);
    e.line("position startpos");
    e.line("go infinite");
    EXPECT_TRUE(e.read_until("bestmove", 600).empty());
    e.line("stop");
    Lines lines = e.read_until("bestmove", 2000);
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(any_starts_with(lines, "info multipv 2")) << "analysis shows the engine's one line";
    std::smatch m;
    int64_t nodes = 0;
    for (const std::string& l : lines)
        if (std::regex_search(l, m, nodes_re)) nodes = std::stoll(m[1]);
    EXPECT_GT(nodes, 20000) << "the level's node budget does not hold for analysis";
}

}  // namespace
