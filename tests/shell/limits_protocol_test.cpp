// What testers and GUIs send beyond clocks and depths, through the engine binary: node
// limits, searchmoves, Move Overhead and Clear Hash.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "board/board_test_util.h"
#include "book/book_file.h"
#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

const std::regex final_re(R"(info time \d+ nodes (\d+) nps \d+ cpuload \d+)");
const std::regex iteration_re(R"(info depth (\d+) seldepth \d+ time \d+ nodes (\d+) nps \d+)");
const std::regex pv_re(R"(info multipv (\d+) depth (\d+) .* nodes (\d+) pv (\S+).*)");
const std::regex bestmove_re(R"(bestmove (\S+)( ponder \S+)?)");

const char* const MIDDLEGAME =
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";
const char* const MIDDLEGAME_FEN = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";

// A fresh engine past "uci" and "isready", without its book.
struct Engine : EngineProcess {
    explicit Engine(const std::string& book = "") {
        line("uci");
        EXPECT_FALSE(read_until("uciok").empty());
        if (book.empty()) line("setoption name OwnBook value false");
        else line("setoption name BookFile value " + book);
        line("isready");
        EXPECT_FALSE(read_until("readyok").empty());
    }
    Lines search(const std::string& position, const std::string& go, int timeout_ms = 60000) {
        line(position);
        line(go);
        Lines lines = read_until("bestmove", timeout_ms);
        EXPECT_FALSE(lines.empty()) << "no bestmove for " << position << " / " << go;
        return lines;
    }
};

std::string bestmove_of(const Lines& lines) {
    std::smatch m;
    if (lines.empty() || !std::regex_match(lines.back(), m, bestmove_re)) return "";
    return m[1];
}

long long final_nodes(const Lines& lines) {
    std::smatch m;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (std::regex_match(*it, m, final_re)) return std::stoll(m[1]);
    return -1;
}

// The first move of every principal variation reported, and how many lines each depth had.
std::set<std::string> pv_first_moves(const Lines& lines, int* most_lines = nullptr) {
    std::set<std::string> moves;
    std::smatch m;
    int most = 0;
    for (const std::string& l : lines)
        if (std::regex_match(l, m, pv_re)) {
            moves.insert(m[4]);
            most = std::max(most, std::stoi(m[1]));
        }
    if (most_lines) *most_lines = most;
    return moves;
}

// The lines a search must repeat exactly (progress lines come by the clock).
Lines clock_free(const Lines& lines) {
    return clock_free_lines(lines, {"info multipv", "info depth", "bestmove"});
}

TEST(LimitsProtocol, NodeLimitEndsTheSearchOnItsCount) {
    std::set<std::string> legal = legal_after(MIDDLEGAME_FEN);
    for (long long n : {1LL, 5000LL, 2000000LL}) {
        SCOPED_TRACE(n);
        Lines first, second;
        for (Lines* run : {&first, &second}) {  // each from a fresh start
            Engine e;
            *run = e.search(MIDDLEGAME, "go nodes " + std::to_string(n));
        }
        EXPECT_TRUE(legal.count(bestmove_of(first))) << first.back();
        EXPECT_EQ(clock_free(first), clock_free(second));
        EXPECT_EQ(final_nodes(first), final_nodes(second));
        // The count is the limit, unless the first line needed more: then it ends with that line.
        long long first_line = -1;
        std::smatch m;
        for (const std::string& l : first)
            if (std::regex_match(l, m, iteration_re)) {
                first_line = std::stoll(m[2]);
                break;
            }
        ASSERT_GT(first_line, 0);
        EXPECT_EQ(final_nodes(first), std::max(n, first_line));
        for (const std::string& l : first) {
            if (!std::regex_match(l, m, pv_re) || std::stoi(m[2]) == 1) continue;
            EXPECT_LE(std::stoll(m[3]), n) << l;
        }
    }
}

TEST(LimitsProtocol, NodeLimitCountsEveryThread) {
    EngineProcess e;
    e.line("setoption name OwnBook value false");
    e.line("setoption name Threads value 3");
    e.line(MIDDLEGAME);
    e.line("go nodes 60000");
    Lines lines = e.read_until("bestmove", 60000);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(legal_after(MIDDLEGAME_FEN).count(bestmove_of(lines))) << lines.back();
    long long nodes = final_nodes(lines);
    EXPECT_GE(nodes, 60000);
    EXPECT_LT(nodes, 60000 + 3 * 10000) << "the helpers' nodes must count toward the limit";
}

TEST(LimitsProtocol, NodeLimitWaitsForPonderhitOrStop) {
    Engine e;
    e.line(MIDDLEGAME);
    e.line("go infinite nodes 1000");
    EXPECT_TRUE(e.read_until("bestmove", 1000).empty());
    e.line("stop");
    EXPECT_NE(bestmove_of(e.read_until("bestmove", 2000)), "");

    e.line("go ponder nodes 1000");
    EXPECT_TRUE(e.read_until("bestmove", 700).empty());
    long long t = now_ms();
    e.line("ponderhit");  // the count has long passed: it ends at once
    EXPECT_NE(bestmove_of(e.read_until("bestmove", 2000)), "");
    EXPECT_LT(now_ms() - t, 1000);
}

TEST(LimitsProtocol, SearchmovesRestrictsTheRoot) {
    Engine e;
    // One move: searched to the depth asked, not cut short as a forced move would be.
    Lines one = e.search("position startpos", "go depth 6 searchmoves a2a3");
    EXPECT_EQ(bestmove_of(one), "a2a3");
    EXPECT_EQ(pv_first_moves(one), std::set<std::string>{"a2a3"});
    EXPECT_TRUE(any_starts_with(one, "info depth 6 seldepth"));

    // Two moves with three lines asked: two lines, of the listed moves; "depth" read after them.
    e.line("setoption name MultiPV value 3");
    int lines = 0;
    Lines two = e.search("position startpos", "go searchmoves h2h3 a2a3 h2h3 depth 6", 60000);
    EXPECT_EQ(pv_first_moves(two, &lines), (std::set<std::string>{"a2a3", "h2h3"}));
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(any_starts_with(two, "info depth 6 seldepth"));
    EXPECT_FALSE(any_starts_with(two, "info depth 7"));
    e.line("setoption name MultiPV value 1");

    // A move that is not legal here is reported and skipped; the others still hold.
    Lines mixed = e.search("position startpos", "go depth 4 searchmoves e2e5 g1f3 e7e5");
    EXPECT_EQ(std::count(mixed.begin(), mixed.end(), "info string searchmoves: ignored e2e5"), 1);
    EXPECT_EQ(std::count(mixed.begin(), mixed.end(), "info string searchmoves: ignored e7e5"), 1);
    EXPECT_EQ(bestmove_of(mixed), "g1f3");

    // Only illegal moves: the whole root is searched, as without the list.
    e.line("ucinewgame");
    Lines none = e.search(MIDDLEGAME, "go depth 5 searchmoves a1a8 e1g1");
    EXPECT_TRUE(any_starts_with(none, "info string searchmoves: ignored a1a8"));
    EXPECT_TRUE(any_starts_with(none, "info string searchmoves: ignored e1g1"));
    e.line("ucinewgame");
    Lines plain = e.search(MIDDLEGAME, "go depth 5");
    EXPECT_EQ(clock_free(none), clock_free(plain));
}

TEST(LimitsProtocol, BookMoveOutsideSearchmovesIsNotPlayed) {
    std::string path = book_test_path("limits_protocol");
    write_book(path, {{0x463b96181691fc9cULL, book_code("e2e4"), 1}});
    {
        Engine e(path);
        EXPECT_EQ(bestmove_of(e.search("position startpos", "go depth 3 searchmoves e2e4 d2d4")), "e2e4");
        Lines searched = e.search("position startpos", "go depth 3 searchmoves d2d4");
        EXPECT_EQ(bestmove_of(searched), "d2d4");
        EXPECT_TRUE(any_starts_with(searched, "info depth 3 seldepth"));  // searched, not from the book
    }
    unlink(path.c_str());
}

TEST(LimitsProtocol, MoveOverheadShortensTheClock) {
    // One move to go with 4 s: about 1.4 s of thinking. With 3 s overhead the clock reads
    // 1 s, which leaves nothing after the engine's own safety second: it answers at once.
    Engine e;
    long long t = now_ms();
    e.search("position startpos", "go wtime 4000 btime 4000 movestogo 1", 10000);
    EXPECT_GE(now_ms() - t, 1000);
    e.line("setoption name Move Overhead value 3000");
    t = now_ms();
    Lines lines = e.search("position startpos", "go wtime 4000 btime 4000 movestogo 1", 10000);
    EXPECT_LT(now_ms() - t, 700);
    EXPECT_NE(bestmove_of(lines), "");
    // Not applied to a move time.
    t = now_ms();
    e.search("position startpos", "go movetime 300", 10000);
    EXPECT_GE(now_ms() - t, 290);
}

TEST(LimitsProtocol, ClearHashEmptiesTheTable) {
    EngineProcess e;
    e.line("setoption name Clear Hash");  // before the table exists: nothing to do, no harm
    e.line("uci");
    ASSERT_FALSE(e.read_until("uciok").empty());
    e.line("setoption name OwnBook value false");
    e.line(MIDDLEGAME);
    auto search = [&](const std::string& go) {
        e.line(go);
        Lines lines = e.read_until("bestmove", 60000);
        EXPECT_FALSE(lines.empty());
        return lines;
    };
    Lines fresh = search("go depth 8");
    Lines warm = search("go depth 8");
    ASSERT_NE(final_nodes(fresh), final_nodes(warm));  // the table changes what a search does
    e.line("setoption name Clear Hash");
    Lines cleared = search("go depth 8");
    EXPECT_EQ(clock_free(cleared), clock_free(fresh));
    EXPECT_EQ(final_nodes(cleared), final_nodes(fresh));

    // Pressed during a search, it acts once the search is over.
    e.line("go infinite");
    EXPECT_TRUE(e.read_until("info depth 6", 10000).size() > 0);
    e.line("setoption name clear hash");
    e.line("stop");
    ASSERT_FALSE(e.read_until("bestmove", 2000).empty());
    cleared = search("go depth 8");
    EXPECT_EQ(clock_free(cleared), clock_free(fresh));
    EXPECT_EQ(final_nodes(cleared), final_nodes(fresh));
}

}  // namespace
