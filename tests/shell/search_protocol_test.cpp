// The search as a GUI sees it: go lines, info lines, bestmove, and the commands
// that arrive while a search runs.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "book/book_file.h"
#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;
using Options = std::vector<std::pair<std::string, std::string>>;

const std::regex depth_re(R"(info depth (\d+))");
const std::regex iteration_re(R"(info depth (\d+) seldepth (\d+) time (\d+) nodes (\d+) nps (\d+))");
const std::regex pv_re(
    R"(info multipv (\d+) depth (\d+) seldepth (\d+) score (cp|mate) (-?\d+)( lowerbound| upperbound)? time (\d+) nodes (\d+) pv ([a-h][1-8][a-h][1-8][nbrq]?( [a-h][1-8][a-h][1-8][nbrq]?)*))");
const std::regex progress_re(R"(info time (\d+) nodes (\d+) nps (\d+) cpuload (\d+))");
const std::regex hashfull_re(R"(info hashfull (\d+))");
const std::regex currmove_re(R"(info currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \d+)");
const std::regex bestmove_re(R"(bestmove (\S+)( ponder (\S+))?)");

// An engine past "uci", with the given options set and initialised.
struct Engine : EngineProcess {
    explicit Engine(const Options& options = {}) {
        line("uci");
        EXPECT_FALSE(read_until("uciok").empty());
        line("setoption name OwnBook value false");
        for (auto& o : options) line("setoption name " + o.first + " value " + o.second);
        sync();
    }
    void sync() {
        line("isready");
        EXPECT_FALSE(read_until("readyok").empty());
    }
    // Sends the position and go lines and returns everything up to bestmove.
    Lines search(const std::string& position, const std::string& go, int timeout_ms = 30000) {
        line(position);
        line(go);
        Lines lines = read_until("bestmove", timeout_ms);
        EXPECT_FALSE(lines.empty()) << "no bestmove for " << position << " / " << go;
        return lines;
    }
    // True when a line starting with prefix arrives within timeout_ms; lines read go to seen.
    bool arrives(const std::string& prefix, int timeout_ms, Lines* seen = nullptr) {
        long long deadline = now_ms() + timeout_ms;
        std::string l;
        while (read_line(l, int(std::max(0LL, deadline - now_ms())))) {
            if (seen) seen->push_back(l);
            if (starts_with(l, prefix)) return true;
        }
        return false;
    }
};

struct PvLine {
    int multipv, depth;
    bool mate;
    int score;
    std::vector<std::string> moves;
};

std::vector<PvLine> pv_lines(const Lines& lines) {
    std::vector<PvLine> out;
    std::smatch m;
    for (const std::string& l : lines) {
        if (!std::regex_match(l, m, pv_re)) continue;
        PvLine p{std::stoi(m[1]), std::stoi(m[2]), m[4] == "mate", std::stoi(m[5]), {}};
        std::string pv = m[9];
        size_t at = 0;
        while (at < pv.size()) {
            size_t end = pv.find(' ', at);
            if (end == std::string::npos) end = pv.size();
            p.moves.push_back(pv.substr(at, end - at));
            at = end + 1;
        }
        out.push_back(p);
    }
    return out;
}

std::string bestmove_of(const Lines& lines, std::string* ponder = nullptr) {
    std::smatch m;
    if (lines.empty() || !std::regex_match(lines.back(), m, bestmove_re)) return "";
    if (ponder) *ponder = m[3];
    return m[1];
}

// The engine's own clock as its last progress line gives it (ms since the go), or -1.
long long engine_time(const Lines& lines) {
    long long ms = -1;
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_match(l, m, progress_re)) ms = std::stoll(m[1]);
    return ms;
}

// Bounds on how soon an answer comes by the test's clock: far above what the engine needs
// (a few ms), since a loaded machine may hold either process a while. The faults they
// catch are answers that never come or come only when the search ends by itself.
constexpr int REACTION_MS = 2000;
constexpr int ANSWER_TIMEOUT_MS = 5000;

int last_depth(const Lines& lines) {
    int d = 0;
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_match(l, m, depth_re)) d = std::stoi(m[1]);
    return d;
}

const char* const START = "position startpos";

TEST(SearchProtocol, GoDepthWritesEveryLineInItsFormat) {
    Engine e;
    Lines lines = e.search(START, "go depth 5");
    ASSERT_GE(lines.size(), 4u);
    int expected_depth = 1;
    bool iteration_seen = false;
    for (size_t i = 0; i + 3 < lines.size(); i++) {
        const std::string& l = lines[i];
        std::smatch m;
        if (std::regex_match(l, m, depth_re)) {
            EXPECT_EQ(std::stoi(m[1]), expected_depth) << l;
            expected_depth++;
            iteration_seen = false;
        } else if (std::regex_match(l, m, iteration_re)) {
            EXPECT_EQ(std::stoi(m[1]), expected_depth - 1) << l;
            iteration_seen = true;
        } else if (std::regex_match(l, m, pv_re)) {
            EXPECT_EQ(std::stoi(m[2]), expected_depth - 1) << l;
            EXPECT_FALSE(iteration_seen) << "pv line after the iteration's summary: " << l;
        } else {
            EXPECT_TRUE(std::regex_match(l, currmove_re) || std::regex_match(l, progress_re) ||
                        std::regex_match(l, hashfull_re))
                << "unexpected line: " << l;
        }
    }
    EXPECT_EQ(expected_depth, 6);
    size_t n = lines.size();
    EXPECT_TRUE(std::regex_match(lines[n - 4], iteration_re)) << lines[n - 4];
    EXPECT_TRUE(std::regex_match(lines[n - 3], progress_re)) << lines[n - 3];
    EXPECT_TRUE(std::regex_match(lines[n - 2], hashfull_re)) << lines[n - 2];

    std::string ponder;
    std::string best = bestmove_of(lines, &ponder);
    const std::set<std::string> legal = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                         "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                         "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    EXPECT_TRUE(legal.count(best)) << lines.back();
    std::vector<PvLine> pvs = pv_lines(lines);
    ASSERT_FALSE(pvs.empty());
    const PvLine& final_pv = pvs.back();
    EXPECT_EQ(final_pv.depth, 5);
    EXPECT_EQ(final_pv.moves[0], best);
    if (final_pv.moves.size() >= 2) {
        EXPECT_EQ(ponder, final_pv.moves[1]);
    } else {
        EXPECT_EQ(ponder, "");
    }
}

struct MateCase {
    const char* fen;
    const char* go;
    int mate;
    const char* best;
};

TEST(SearchProtocol, FindsMatesAndReportsBeingMated) {
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 3", 1, "a1a8"},
        {"6k1/6pp/8/8/8/8/1Q3PPP/R5K1 w - - 0 1", "go depth 5", 2, "a1a7"},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "go depth 7", 3, "f6a6"},
        {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", "go depth 7", 3, "b1g6"},
        // one legal move, then mate
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", "go depth 4", -1, "a8b8"},
    };
    Engine e;
    for (const MateCase& c : cases) {
        SCOPED_TRACE(c.fen);
        Lines lines = e.search(std::string("position fen ") + c.fen, c.go);
        std::vector<PvLine> pvs = pv_lines(lines);
        ASSERT_FALSE(pvs.empty());
        EXPECT_TRUE(pvs.back().mate);
        EXPECT_EQ(pvs.back().score, c.mate);
        EXPECT_EQ(bestmove_of(lines), c.best);
    }
}

TEST(SearchProtocol, MultiPvPrintsLinesInScoreOrder) {
    Engine e(Options{{"MultiPV", "3"}});
    Lines lines = e.search("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                           "go depth 5");
    std::vector<PvLine> pvs = pv_lines(lines);
    // The last three pv lines are the full report of the last line of depth 5.
    ASSERT_GE(pvs.size(), 3u);
    std::vector<PvLine> last(pvs.end() - 3, pvs.end());
    std::set<std::string> firsts;
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(last[k].multipv, k + 1);
        EXPECT_EQ(last[k].depth, 5);
        EXPECT_FALSE(last[k].mate);
        if (k > 0) {
            EXPECT_GE(last[k - 1].score, last[k].score);
        }
        firsts.insert(last[k].moves[0]);
    }
    // several lines are always searched with the full window: every score is exact
    for (const std::string& l : lines) EXPECT_EQ(l.find("bound"), std::string::npos) << l;
    EXPECT_EQ(firsts.size(), 3u);
    // The move played is line 1's result; a later line may have scored higher since.
    EXPECT_TRUE(firsts.count(bestmove_of(lines))) << lines.back();
    // Nothing is printed at depth 1 before the last line: every depth-1 report has three lines.
    int depth1 = 0;
    for (const PvLine& p : pvs) depth1 += p.depth == 1;
    EXPECT_EQ(depth1 % 3, 0);
    EXPECT_GT(depth1, 0);
}

TEST(SearchProtocol, MultiPvIsCappedByTheLegalMoves) {
    Engine e(Options{{"MultiPV", "4"}});
    // In check with two answers, Ka2 and Kb2.
    Lines lines = e.search("position fen k7/8/8/8/8/8/8/K6r w - - 0 1", "go depth 3");
    std::set<std::string> firsts;
    for (const PvLine& p : pv_lines(lines)) {
        EXPECT_LE(p.multipv, 2);
        firsts.insert(p.moves[0]);
    }
    EXPECT_EQ(firsts, (std::set<std::string>{"a1a2", "a1b2"}));
    EXPECT_EQ(last_depth(lines), 3);
}

TEST(SearchProtocol, SingleMoveStopsAfterDepthFour) {
    Engine e;
    Lines lines = e.search("position fen k7/8/8/8/8/8/1q6/K7 w - - 0 1", "go wtime 600000 btime 600000");
    EXPECT_EQ(last_depth(lines), 4);
    EXPECT_EQ(bestmove_of(lines), "a1b2");
}

TEST(SearchProtocol, NoLegalMoveAnswersBestmoveNone) {
    Engine e(Options{{"MultiPV", "3"}});
    // An earlier search fills several lines; their moves must not leak into the answer.
    Lines first = e.search(START, "go depth 3");
    EXPECT_NE(bestmove_of(first), "");
    e.line("setoption name MultiPV value 1");
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",     // checkmated
                            "k7/8/1Q6/8/8/8/8/7K b - - 0 1"}) {      // stalemated
        SCOPED_TRACE(fen);
        Lines lines = e.search(std::string("position fen ") + fen, "go depth 5");
        EXPECT_EQ(lines.back(), "bestmove (none)");
        EXPECT_TRUE(pv_lines(lines).empty());
    }
}

TEST(SearchProtocol, DepthLimitsFromOptionAndMate) {
    Engine e(Options{{"Search Depth", "3"}});
    EXPECT_EQ(last_depth(e.search(START, "go depth 9")), 3);
    e.line("setoption name Search Depth value 0");
    EXPECT_EQ(last_depth(e.search(START, "go mate 2")), 3);
    EXPECT_EQ(last_depth(e.search(START, "go depth 2")), 2);
}

// Everything but the figures that depend on the clock.
Lines without_timing(const Lines& lines) {
    Lines out;
    std::regex time_fields(R"( time \d+| nps \d+)");
    for (const std::string& l : lines) {
        if (starts_with(l, "info currmove") || std::regex_match(l, progress_re) ||
            std::regex_match(l, hashfull_re))
            continue;
        out.push_back(std::regex_replace(l, time_fields, ""));
    }
    return out;
}

TEST(SearchProtocol, SameSearchGivesSameLines) {
    Engine e;
    const std::string pos =
        "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";
    e.line("ucinewgame");
    Lines a = without_timing(e.search(pos, "go depth 7"));
    // something else in between, with several lines: their slots outlive the search
    e.line("setoption name MultiPV value 3");
    e.search(START, "go depth 5");
    e.line("setoption name MultiPV value 1");
    e.line("ucinewgame");
    Lines b = without_timing(e.search(pos, "go depth 7"));
    EXPECT_EQ(a, b);
}

TEST(SearchProtocol, InfiniteWaitsForStop) {
    Engine e;
    e.line(START);
    e.line("go infinite");
    // A longer search reports progress about once a second by its own clock, each report
    // followed by the hash fill; the test waits for two, however slow the machine.
    Lines seen;
    std::vector<long long> report_ms;
    std::smatch m;
    std::string l;
    while (report_ms.size() < 2 && e.read_line(l, 10000)) {
        seen.push_back(l);
        ASSERT_FALSE(starts_with(l, "bestmove")) << "an infinite search answered by itself";
        if (!std::regex_match(l, m, progress_re)) continue;
        report_ms.push_back(std::stoll(m[1]));
        ASSERT_TRUE(e.read_line(l, 10000));
        EXPECT_TRUE(std::regex_match(l, hashfull_re)) << l;
    }
    ASSERT_EQ(report_ms.size(), 2u) << "no two progress reports";
    EXPECT_GE(report_ms[0], 1000);
    EXPECT_LT(report_ms[0], 1500);
    EXPECT_GE(report_ms[1] - report_ms[0], 1000);
    EXPECT_LT(report_ms[1] - report_ms[0], 1500);
    e.line("isready");
    EXPECT_TRUE(e.arrives("readyok", ANSWER_TIMEOUT_MS));
    EXPECT_FALSE(e.arrives("bestmove", 200));  // readyok does not end it
    long long t = now_ms();
    e.line("stop");
    Lines tail = e.read_until("bestmove", ANSWER_TIMEOUT_MS);
    ASSERT_GE(tail.size(), 3u);
    EXPECT_LT(now_ms() - t, REACTION_MS);
    EXPECT_TRUE(std::regex_match(tail[tail.size() - 3], progress_re));
    EXPECT_TRUE(std::regex_match(tail[tail.size() - 2], hashfull_re));
    EXPECT_NE(bestmove_of(tail), "");
}

TEST(SearchProtocol, InfiniteThatEndsOnItsOwnStillWaitsForStop) {
    Engine e;
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",   // no legal move
                            "k7/8/1K6/8/8/8/8/7R b - - 0 1"}) {    // one legal move, mated
        SCOPED_TRACE(fen);
        e.line(std::string("position fen ") + fen);
        e.line("go infinite");
        EXPECT_FALSE(e.arrives("bestmove", 500));
        e.line("go depth 1");  // ignored while the bestmove is owed
        e.line("stop");
        Lines tail = e.read_until("bestmove", ANSWER_TIMEOUT_MS);
        ASSERT_FALSE(tail.empty());
        EXPECT_FALSE(e.arrives("bestmove", 300));  // exactly one answer
    }
}

TEST(SearchProtocol, PonderhitContinuesWithTheGoLimits) {
    Engine e;
    e.line(START);
    e.line("go ponder movetime 300");
    EXPECT_FALSE(e.arrives("bestmove", 700));  // pondering ignores the move time
    long long t = now_ms();
    e.line("ponderhit");
    // the time already spent pondering counts: the limit has passed, it ends at once
    EXPECT_FALSE(e.read_until("bestmove", ANSWER_TIMEOUT_MS).empty());
    EXPECT_LT(now_ms() - t, REACTION_MS);

    e.line("go ponder wtime 4000 btime 4000");
    EXPECT_FALSE(e.arrives("bestmove", 300));
    e.line("ponderhit");
    // ends by itself within its clock (about 0.15 s target, 1.4 s hard limit, by its own
    // clock, which counts from the go)
    Lines lines = e.read_until("bestmove", ANSWER_TIMEOUT_MS);
    EXPECT_NE(bestmove_of(lines), "");
    EXPECT_GE(engine_time(lines), 0) << "no progress line";
    EXPECT_LT(engine_time(lines), 2000);
}

TEST(SearchProtocol, PonderThenStopAnswersAtOnce) {
    Engine e;
    e.line(START);
    e.line("go ponder wtime 60000 btime 60000");
    EXPECT_FALSE(e.arrives("bestmove", 400));
    long long t = now_ms();
    e.line("stop");
    EXPECT_FALSE(e.read_until("bestmove", ANSWER_TIMEOUT_MS).empty());
    EXPECT_LT(now_ms() - t, REACTION_MS);
}

TEST(SearchProtocol, PositionAndSetoptionDuringSearchChangeNothing) {
    Engine e;
    e.line("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    e.line("go infinite");
    EXPECT_FALSE(e.arrives("bestmove", 300));
    e.line("position startpos moves e2e4");
    e.line("setoption name MultiPV value 3");
    e.line("ucinewgame");
    e.line("stop");
    Lines lines = e.read_until("bestmove", ANSWER_TIMEOUT_MS);
    EXPECT_EQ(bestmove_of(lines), "a1a8");
    // the position and MultiPV are still the old ones
    e.line("go depth 3");
    Lines again = e.read_until("bestmove");
    EXPECT_EQ(bestmove_of(again), "a1a8");
    std::vector<PvLine> pvs = pv_lines(again);
    ASSERT_FALSE(pvs.empty());
    for (const PvLine& p : pvs) EXPECT_EQ(p.multipv, 1);
}

TEST(SearchProtocol, QuitAndEndOfInputDuringSearchExitAtOnce) {
    for (bool use_quit : {true, false}) {
        SCOPED_TRACE(use_quit ? "quit" : "end of input");
        Engine e;
        e.line(START);
        e.line("go infinite");
        EXPECT_FALSE(e.arrives("bestmove", 300));
        long long t = now_ms();
        if (use_quit) e.line("quit");
        else e.close_input();
        EXPECT_EQ(e.wait_exit(ANSWER_TIMEOUT_MS), 0);
        EXPECT_LT(now_ms() - t, REACTION_MS);
    }
}

TEST(SearchProtocol, QuitRightBehindStopActsAfterTheBestmove) {
    Engine e;
    e.line(START);
    e.line("go infinite");
    EXPECT_FALSE(e.arrives("bestmove", 300));
    e.send("stop\nquit\n");
    EXPECT_FALSE(e.read_until("bestmove", ANSWER_TIMEOUT_MS).empty());
    EXPECT_EQ(e.wait_exit(ANSWER_TIMEOUT_MS), 0);
}

TEST(SearchProtocol, BookMoveIsPlayedWithoutSearch) {
    std::string path = book_test_path("search_protocol");
    write_book(path, {{0x463b96181691fc9cULL, book_code("e2e4"), 1}});
    {
        Engine e(Options{{"OwnBook", "true"}, {"BookFile", path}});
        Lines lines = e.search(START, "go wtime 60000 btime 60000");
        ASSERT_EQ(lines.size(), 4u) << lines[0];
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(info multipv 1 depth 1 seldepth 0 score cp 1 time \d+ nodes 0 pv e2e4)")))
            << lines[0];
        EXPECT_EQ(lines.back(), "bestmove e2e4");
        // an infinite search never takes the book move
        e.line("go infinite");
        EXPECT_TRUE(e.arrives("info depth 2", 5000));
        e.line("stop");
        EXPECT_FALSE(e.read_until("bestmove").empty());
        // several lines: the depth-1 book report is not the last line, so it prints nothing
        e.line("setoption name MultiPV value 2");
        lines = e.search(START, "go depth 3");
        EXPECT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines.back(), "bestmove e2e4");
    }
    unlink(path.c_str());
}

TEST(SearchProtocol, MoveTimeAndClockEndTheSearch) {
    Engine e;
    // Judged by the engine's own clock: it stops once that reads the move time, and writes
    // the reading it stopped at.
    long long t = now_ms();
    Lines lines = e.search(START, "go movetime 300", ANSWER_TIMEOUT_MS);
    EXPECT_GE(engine_time(lines), 300);
    EXPECT_LT(engine_time(lines), 600);
    EXPECT_LT(now_ms() - t, 300 + REACTION_MS);
    EXPECT_NE(bestmove_of(lines), "");

    // One second on the clock: under half of it at the very most (its hard limit).
    t = now_ms();
    lines = e.search(START, "go wtime 1000 btime 1000 winc 0 binc 0", ANSWER_TIMEOUT_MS);
    EXPECT_GE(engine_time(lines), 0) << "no progress line";
    EXPECT_LT(engine_time(lines), 500);
    EXPECT_LT(now_ms() - t, REACTION_MS);
    EXPECT_NE(bestmove_of(lines), "");
}

}  // namespace
