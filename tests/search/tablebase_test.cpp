// Syzygy tablebases through the real engine: loading, the root moves the tables keep, the
// reported tablebase scores and the fifty-move option, probes in the search (tbhits).
// The tables are a small published subset in tests/data/syzygy.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_test_util.h"
#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;
const std::string TABLES = std::string(CORVANE_TEST_DATA) + "/syzygy";
constexpr int TB_WIN_SCORE = 20000, TB_WIN_BOUND = 20000 - 256;

struct Search {
    Lines lines;
    std::string best;
    std::string score;  // "cp N" or "mate N" of the last PV line
};

Search search(const std::string& fen, const std::string& go, const std::vector<std::string>& options) {
    EngineProcess e;
    e.line("setoption name OwnBook value false");
    for (const std::string& o : options) e.line("setoption name " + o);
    e.line("position fen " + fen);
    e.line(go);
    Search s;
    s.lines = e.read_until("bestmove", 30000);
    if (!s.lines.empty()) {
        std::istringstream in(s.lines.back());
        std::string word;
        in >> word >> s.best;
    }
    for (const std::string& l : s.lines) {
        size_t at = l.find(" score ");
        if (at == std::string::npos) continue;
        std::istringstream in(l.substr(at));
        std::string word, kind, value;
        in >> word >> kind >> value;
        s.score = kind + " " + value;
    }
    return s;
}

// Win/draw/loss of every root move, by the tool's probe of the same tables.
std::map<std::string, int> move_results(const std::string& fen) {
    RunResult r = run_binary(CORVANE_TOOL, {"tb", "--path", TABLES, fen}, "");
    std::map<std::string, int> out;
    for (const std::string& l : r.out) {
        std::istringstream in(l);
        std::string word, move, wdl;
        int value = 0;
        if (in >> word >> move >> wdl >> value && word == "move") out[move] = value;
    }
    return out;
}

int cp_of(const std::string& score) { return score.rfind("cp ", 0) == 0 ? std::stoi(score.substr(3)) : 0; }

}  // namespace

TEST(Tablebase, TablesAreFoundAndAnnouncedAfterTheOtherOptions) {
    EngineProcess e;
    e.line("uci");
    Lines lines = e.read_until("uciok");
    ASSERT_GE(lines.size(), 4u);
    std::vector<std::string> options;
    for (const std::string& l : lines)
        if (starts_with(l, "option name ")) options.push_back(l);
    ASSERT_GE(options.size(), 53u);  // other options may follow
    EXPECT_TRUE(starts_with(options[48], "option name Contempt Factor "));
    EXPECT_EQ(options[49], "option name SyzygyPath type string default <empty>");
    EXPECT_EQ(options[50], "option name SyzygyProbeDepth type spin default 1 min 1 max 100");
    EXPECT_EQ(options[51], "option name Syzygy50MoveRule type check default true");
    EXPECT_EQ(options[52], "option name SyzygyProbeLimit type spin default 7 min 0 max 7");
    e.line("setoption name SyzygyPath value " + TABLES);
    e.line("isready");
    lines = e.read_until("readyok");
    EXPECT_TRUE(any_starts_with(lines, "info string Syzygy: 6 tables found, up to 4 men")) << lines[0];
}

// The root keeps only the moves that keep the best result, even where a shallow search
// would choose another, and the score is a tablebase score.
TEST(Tablebase, RootMovesKeepTheResult) {
    struct Case {
        const char* fen;
        int result;  // for the side to move
    } cases[] = {
        {"8/8/8/2k5/8/8/3PK3/8 w - - 0 1", 2},           // only Ke3 wins
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 2},          // Kd6 or Kf6
        {"2R5/8/8/8/8/8/1r2k3/K7 b - - 0 1", 0},         // 12 of 19 moves lose
        {"8/8/8/8/2k5/8/1r6/K1R5 b - - 0 1", 0},         // in check, 6 of 8 lose
        {"7k/8/8/3r4/8/8/8/K2R4 w - - 0 1", 2},          // the capture wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        std::map<std::string, int> results = move_results(c.fen);
        ASSERT_FALSE(results.empty());
        Search s = search(c.fen, "go depth 1", {"SyzygyPath value " + TABLES});
        ASSERT_EQ(results.count(s.best), 1u) << s.best;
        EXPECT_EQ(results[s.best], c.result) << s.best;
        if (c.result == 2) {
            EXPECT_GT(cp_of(s.score), TB_WIN_BOUND) << s.score;
            EXPECT_LE(cp_of(s.score), TB_WIN_SCORE) << s.score;
        } else {
            EXPECT_EQ(s.score, "cp 0");
        }
    }
}

// With "searchmoves" the root keeps the best result among the listed moves, and shows it:
// without the win, the listed draws score as draws, not as the search's guess.
TEST(Tablebase, SearchmovesKeepTheBestListedResult) {
    const std::string fen = "8/8/8/2k5/8/8/3PK3/8 w - - 0 1";  // only Ke3 wins
    std::map<std::string, int> results = move_results(fen);
    std::vector<std::string> draws;
    for (const auto& [move, result] : results)
        if (result == 0) draws.push_back(move);
    ASSERT_GE(draws.size(), 3u);
    Search s = search(fen, "go depth 6 searchmoves " + draws[0] + " " + draws[1] + " " + draws[2],
                      {"SyzygyPath value " + TABLES});
    EXPECT_TRUE(s.best == draws[0] || s.best == draws[1] || s.best == draws[2]) << s.best;
    EXPECT_EQ(s.score, "cp 0");
}

// A win the fifty-move rule turns into a draw: a draw with the rule, a win without it. With
// the rule the engine still plays a cursed win where a shallow search would pick a plain
// draw: the opponent may yet err.
TEST(Tablebase, FiftyMoveOptionDecidesCursedWins) {
    for (const char* cursed : {"2rk4/8/2K3R1/8/8/8/8/8 w - - 98 1", "8/8/8/3k4/1K6/8/P7/8 w - - 96 1"}) {
        SCOPED_TRACE(cursed);
        std::map<std::string, int> results = move_results(cursed);
        Search s = search(cursed, "go depth 6", {"SyzygyPath value " + TABLES});
        EXPECT_EQ(s.score, "cp 0");
        EXPECT_EQ(results[s.best], 1) << s.best;
    }
    const std::string fen = "8/8/8/4k3/8/8/8/KR6 w - - 80 1";
    Search with_rule = search(fen, "go depth 6", {"SyzygyPath value " + TABLES});
    EXPECT_EQ(with_rule.score, "cp 0");
    Search without = search(fen, "go depth 6", {"SyzygyPath value " + TABLES, "Syzygy50MoveRule value false"});
    EXPECT_GT(cp_of(without.score), TB_WIN_BOUND) << without.score;
}

// Probes below the root: tbhits on the final lines grows with tables loaded, and with
// none (the default) the lines carry no tbhits at all.
TEST(Tablebase, SearchProbesAfterCapturesAndCountsHits) {
    const std::string fen = "8/8/3k4/3p4/3R4/8/3K4/8 w - - 0 1";  // KRvKP: captures reach KRvK
    Search with_tables = search(fen, "go depth 8", {"SyzygyPath value " + TABLES});
    ASSERT_FALSE(with_tables.lines.empty());
    long long hits = -1;
    for (const std::string& l : with_tables.lines) {
        size_t at = l.find(" tbhits ");
        if (at != std::string::npos && starts_with(l, "info time ")) hits = std::stoll(l.substr(at + 8));
    }
    EXPECT_GT(hits, 0);
    Search none = search(fen, "go depth 8", {});
    for (const std::string& l : none.lines) {
        EXPECT_EQ(l.find("tbhits"), std::string::npos) << l;
    }
    Search no_probes = search(fen, "go depth 8", {"SyzygyPath value " + TABLES, "SyzygyProbeLimit value 0"});
    for (const std::string& l : no_probes.lines) {
        if (starts_with(l, "info time ")) {
            EXPECT_NE(l.find(" tbhits 0"), std::string::npos) << l;
        }
    }
}

// Wins whose best move zeroes or mates exactly on the 100th half-move: the move the engine
// plays must keep the win at that clock, and the score must say so.
TEST(Tablebase, WinsOnTheFiftyMoveEdgeAreKept) {
    struct Case {
        const char* fen;
        const char* only;  // the one winning move, where there is one
    } cases[] = {
        {"8/4k3/8/8/8/8/3Q4/3K4 w - - 85 1", "d1e2"},  // mate on the 100th half-move
        {"8/8/5r2/8/8/5R2/8/k1K5 w - - 99 1", nullptr}, // the capture or Ra3 mate on the 100th
        {"8/2P1K3/8/5k2/8/8/8/8 w - - 99 1", nullptr},  // a promotion on the 100th
        {"8/8/8/k1K5/8/7Q/8/8 w - - 99 1", nullptr},    // mate in one on the 100th
        {"8/8/4k3/8/8/8/3R4/K7 w - - 71 1", nullptr},   // 29 plies to mate
        {"8/8/8/4k3/1K6/P7/8/8 w - - 95 1", nullptr},   // the pawn moves on the 100th
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        std::map<std::string, int> results = move_results(c.fen);
        ASSERT_FALSE(results.empty());
        Search s = search(c.fen, "go depth 6", {"SyzygyPath value " + TABLES});
        ASSERT_EQ(results.count(s.best), 1u) << s.best;
        EXPECT_EQ(results[s.best], 2) << s.best;
        if (c.only) {
            EXPECT_EQ(s.best, c.only);
        }
        const bool mate = s.score.rfind("mate ", 0) == 0 && std::stoi(s.score.substr(5)) > 0;
        EXPECT_TRUE(mate || cp_of(s.score) > TB_WIN_BOUND) << s.score;
    }
}

// The engine plays both sides of a won ending, as a GUI would send the game: the winner
// mates within the tables' distance, no position comes twice, with either fifty-move setting
// (without the rule, from a clock at which the win is cursed).
TEST(Tablebase, WonEndingsArePlayedOutWithoutRepetition) {
    board_test_tables();
    struct Case {
        const char* fen;
        const char* rule50;
        int dtz;  // plies to mate with best play on both sides; 0: not checked
    } cases[] = {
        {"8/8/4k3/8/8/8/3R4/K7 w - - 0 1", "true", 29},
        {"8/8/4k3/8/8/8/3R4/K7 w - - 80 1", "false", 29},
        {"8/8/5r2/8/8/5R2/8/k1K5 w - - 60 1", "false", 0},  // the capture, then K+R v K
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        EngineProcess e;
        e.line("setoption name OwnBook value false");
        e.line("setoption name SyzygyPath value " + TABLES);
        e.line(std::string("setoption name Syzygy50MoveRule value ") + c.rule50);
        Board board = board_at(c.fen);
        std::set<uint64_t> seen{board.key};
        std::string moves;
        int plies = 0;
        for (; plies < 100 && !legal_after(c.fen, moves).empty(); plies++) {
            e.line("position fen " + std::string(c.fen) + (moves.empty() ? "" : " moves" + moves));
            e.line("go depth 4");
            Lines lines = e.read_until("bestmove");
            ASSERT_FALSE(lines.empty());
            std::istringstream in(lines.back());
            std::string word, best;
            in >> word >> best;
            const Move m = move_parse(&board, best.c_str());
            ASSERT_NE(m, 0) << best;
            MoveUndo undo;
            make_move(&board, m, &undo);
            EXPECT_TRUE(seen.insert(board.key).second) << "repeated after" << moves << " " << best;
            moves += " " + best;
        }
        EXPECT_TRUE(board_is_mated(&board)) << moves;
        if (c.dtz > 0) {
            EXPECT_LE(plies, c.dtz) << moves;
        }
    }
}

// A mate the search finds goes before the move that zeroes soonest: Rxe6 zeroes at once,
// Rf1+ mates in two.
TEST(Tablebase, FoundMateGoesBeforeTheShortestDistanceToZero) {
    Search s = search("8/8/4rR2/8/8/1K6/8/1k6 w - - 0 1", "go depth 6", {"SyzygyPath value " + TABLES});
    EXPECT_EQ(s.best, "f6f1");
    EXPECT_EQ(s.score, "mate 2");
}
