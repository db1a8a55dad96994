// The parallel search as a GUI sees it: the "Threads" option, legal moves from a threaded
// search, prompt answers while it runs, and the pool of threads that sleeps between searches.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include <string>
#include <thread>
#include <vector>

#include "board/board_test_util.h"
#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

struct Engine : EngineProcess {
    explicit Engine(const std::string& threads) {
        line("uci");
        EXPECT_FALSE(read_until("uciok").empty());
        line("setoption name OwnBook value false");
        if (!threads.empty()) line("setoption name Threads value " + threads);
        line("isready");
        EXPECT_FALSE(read_until("readyok").empty());
    }
    // Threads of the engine process right now, from the kernel's list of its tasks.
    int thread_count() const {
        DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
        if (dir == nullptr) return -1;
        int count = 0;
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') count++;
        closedir(dir);
        return count;
    }
    // Threads the system reports running or runnable (state R), the main thread included.
    int running_thread_count() const {
        std::string task = "/proc/" + std::to_string(pid) + "/task";
        DIR* dir = opendir(task.c_str());
        if (dir == nullptr) return -1;
        int count = 0;
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream stat(task + "/" + e->d_name + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            size_t close = text.rfind(')');  // the name may hold blanks; the state follows it
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'R') count++;
        }
        closedir(dir);
        return count;
    }
};

std::string bestmove_of(const Lines& lines) {
    if (lines.empty() || !starts_with(lines.back(), "bestmove ")) return "";
    std::string rest = lines.back().substr(9);
    return rest.substr(0, rest.find(' '));
}

// The thread count once the search has had time to start its helpers (or to start more
// than it should).
int threads_while_searching(Engine& e, int expected) {
    int count = 0;
    for (int tries = 0; tries < 1000 && count != expected; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = e.thread_count();
    }
    return count;
}

}  // namespace

TEST(ThreadsProtocol, OneThreadSearchesExactlyAsWithoutTheOption) {
    // Any value that reads as 1 gives the single-threaded engine, line for line.
    const char* position = "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";
    auto run = [&](const std::string& threads) {
        Engine e(threads);
        e.line(position);
        e.line("go depth 8");
        Lines lines = e.read_until("bestmove", 60000);
        EXPECT_FALSE(lines.empty());
        return clock_free_lines(lines, {"info depth", "info multipv", "bestmove"});
    };
    Lines reference = run("");
    ASSERT_GT(reference.size(), 10u);
    for (const char* threads : {"1", "0", "-5", "abc"}) EXPECT_EQ(run(threads), reference) << threads;
}

// The words of a line, split on blanks.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The number after `key` in a line, or -1.
int field_of(const std::vector<std::string>& words, const std::string& key) {
    for (size_t k = 0; k + 1 < words.size(); k++)
        if (words[k] == key) return std::atoi(words[k + 1].c_str());
    return -1;
}

TEST(ThreadsProtocol, ThreadedSearchesPlayTheirReportedLine) {
    // A quiet middlegame, a promotion race, a position in check and one crowded with
    // captures: the table is rewritten by four threads while each is searched, and the main
    // thread may take a helper's completed iteration over. Whichever thread's line is played,
    // the move is legal (and one of "searchmoves"), it is the first move of the last line
    // printed, the ponder move its second, and that line is of the deepest completed depth
    // (for "go depth", the depth asked).
    const char* fens[] = {
        "r2q1rk1/pp1nbppp/2p1pn2/3p1b2/2PP4/1PN1PN2/PB3PPP/R2QKB1R w KQ - 1 9",
        "8/P7/8/8/8/8/6k1/4K3 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    struct Go {
        const char* command;
        int depth;  // the depth the search ends on, or 0 for a clock
    } gos[] = {{"go depth 10", 10}, {"go movetime 300", 0}, {"go movetime 100", 0}};
    Engine e("4");
    auto check = [&](const std::string& fen, const Go& go, const std::set<std::string>& allowed) {
        e.line("position fen " + fen);
        e.line(go.command);
        Lines lines = e.read_until("bestmove", 60000);
        ASSERT_FALSE(lines.empty()) << fen << " / " << go.command;
        std::vector<std::string> best = words_of(lines.back());
        ASSERT_GE(best.size(), 2u);
        EXPECT_EQ(allowed.count(best[1]), 1u) << fen << " / " << go.command << ": " << lines.back();
        int completed = 0;
        std::vector<std::string> pv;
        std::string pv_line;
        for (const std::string& l : lines) {
            std::vector<std::string> w = words_of(l);
            if (starts_with(l, "info depth ") && field_of(w, "seldepth") >= 0) {
                // Each completed depth, the main thread's or a helper's, ends on its own line.
                completed = field_of(w, "depth");
                EXPECT_EQ(field_of(pv, "depth"), completed) << fen << " / " << go.command << ": " << pv_line;
            }
            if (starts_with(l, "info multipv 1 ")) {
                pv = w;
                pv_line = l;
            }
        }
        ASSERT_FALSE(pv.empty()) << fen << " / " << go.command;
        auto at = std::find(pv.begin(), pv.end(), "pv");
        ASSERT_TRUE(at != pv.end() && at + 1 != pv.end());
        EXPECT_EQ(*(at + 1), best[1]) << fen << " / " << go.command << ": the last line was " << pv_line;
        if (at + 2 != pv.end() && best.size() == 4) {
            EXPECT_EQ(*(at + 2), best[3]) << fen << ": ponder move";
        }
        int depth = field_of(pv, "depth");
        if (go.depth > 0) {
            EXPECT_EQ(completed, go.depth) << fen << " / " << go.command;
            EXPECT_EQ(depth, go.depth) << fen << " / " << go.command;
        } else {
            // On the clock the last line may be of the iteration the clock cut short.
            EXPECT_TRUE(depth == completed || depth == completed + 1) << fen << ": line of depth " << depth
                                                                      << ", depth " << completed << " completed";
        }
    };
    for (const char* fen : fens)
        for (const Go& go : gos) check(fen, go, legal_after(fen));
    // Helpers search only the listed moves too.
    const char* middlegame = fens[0];
    check(middlegame, {"go depth 10 searchmoves a2a3 h2h3 f1d3", 10}, {"a2a3", "h2h3", "f1d3"});
    e.line("quit");
    EXPECT_EQ(e.wait_exit(), 0);
}

TEST(ThreadsProtocol, AnswersIsreadyAndStopPromptly) {
    Engine e("8");
    e.line("position startpos moves e2e4 e7e5 g1f3 b8c6");
    e.line("go infinite");
    // A taken-over line may skip a depth: wait for any from 5 on.
    std::string line;
    while (e.read_line(line) && !(starts_with(line, "info depth ") && std::atoi(line.c_str() + 11) >= 5)) {
    }
    ASSERT_TRUE(starts_with(line, "info depth ")) << "no depth 5 while eight threads search";
    long long asked = now_ms();
    e.line("isready");
    EXPECT_FALSE(e.read_until("readyok", 5000).empty());
    EXPECT_LT(now_ms() - asked, 2000) << "readyok while eight threads search";
    asked = now_ms();
    e.line("stop");
    Lines lines = e.read_until("bestmove", 5000);
    EXPECT_LT(now_ms() - asked, 2000) << "bestmove after stop";
    EXPECT_EQ(legal_after("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4 e7e5 g1f3 b8c6").count(bestmove_of(lines)), 1u);
    // ponderhit ends a ponder search on the clock, with the helpers.
    e.line("go ponder wtime 1000 btime 1000");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    e.line("ponderhit");
    EXPECT_NE(bestmove_of(e.read_until("bestmove", 5000)), "");
    e.line("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    e.close_input();  // the end of input ends every thread and the process
    EXPECT_EQ(e.wait_exit(3000), 0);
}

// The pool follows the option from one search to the next, up to the maximum and back, and
// its threads sleep between searches.
TEST(ThreadsProtocol, PoolFollowsTheOptionAndSleepsBetweenSearches) {
    struct Case {
        const char* value;
        int threads;  // while searching and after, the main thread included
    } cases[] = {{"8", 8}, {"2", 2}, {"abc", 1}, {"256", 256}, {"1", 1}};  // 99999 reads as 256: the options test
    Engine e("");
    ASSERT_EQ(e.thread_count(), 1);
    for (const Case& c : cases) {
        e.line(std::string("setoption name Threads value ") + c.value);
        e.line("position startpos");
        e.line("go infinite");
        int searching = threads_while_searching(e, c.threads);
        // Set during the search: ignored like every option then, so it cannot change this one.
        e.line("setoption name Threads value 5");
        e.line("stop");
        EXPECT_NE(bestmove_of(e.read_until("bestmove", 10000)), "") << c.value;
        EXPECT_EQ(searching, c.threads) << "Threads " << c.value;
        e.line("isready");
        EXPECT_FALSE(e.read_until("readyok").empty());
        EXPECT_EQ(e.thread_count(), c.threads) << "the pool stays between searches, Threads " << c.value;
        // A thread that spins while it waits is always running; sleeping ones show up as S
        // within a few scheduler ticks.
        int running = e.running_thread_count();
        for (int tries = 0; tries < 100 && running > 0; tries++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            running = e.running_thread_count();
        }
        EXPECT_EQ(running, 0) << "threads busy between searches, Threads " << c.value;
    }
    e.line("quit");
    EXPECT_EQ(e.wait_exit(5000), 0) << "quit joins the pool";
}

// Commands at random moments of threaded searches of every kind: each search ends with a
// legal bestmove (a stop is sent where the search would not end by itself), the option
// changes between searches, and "quit" in the middle of a search ends the process.
TEST(ThreadsProtocol, AnswersCommandsAtRandomMoments) {
    Engine e("3");
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";
    const std::set<std::string> legal = legal_after(fen);
    const char* gos[] = {"go infinite", "go ponder wtime 500 btime 500", "go movetime 40", "go nodes 30000",
                         "go depth 6", "go wtime 300 btime 300"};
    const char* threads[] = {"1", "4", "2", "3"};
    unsigned seed = 2027;
    auto random_below = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 16; round++) {
        e.line(std::string("position fen ") + fen);
        const std::string go = gos[random_below(6)];
        e.line(go);
        std::this_thread::sleep_for(std::chrono::milliseconds(random_below(40)));
        Lines before;  // a search that ended by itself may have sent its bestmove already
        switch (random_below(3)) {
        case 0:
            e.line("isready");
            before = e.read_until("readyok", 5000);
            EXPECT_FALSE(before.empty()) << go;
            break;
        case 1:
            e.line("ponderhit");
            break;
        default:
            break;
        }
        e.line("stop");  // ends an infinite or ponder search; too late for the others is fine
        auto sent = std::find_if(before.begin(), before.end(),
                                 [](const std::string& l) { return starts_with(l, "bestmove "); });
        Lines lines = sent != before.end() ? Lines{*sent} : e.read_until("bestmove", 10000);
        EXPECT_EQ(legal.count(bestmove_of(lines)), 1u)
            << "round " << round << ", " << go << ": " << (lines.empty() ? "no line" : lines.back());
        e.line(std::string("setoption name Threads value ") + threads[round % 4]);
    }
    e.line("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(random_below(50)));
    e.line("quit");
    EXPECT_EQ(e.wait_exit(5000), 0) << "quit in the middle of a threaded search";
}

// The node count with threads: once a line is completed, the search ends within a
// hundredth of the count plus a thousand nodes, with the move of a completed line.
TEST(ThreadsProtocol, NodeLimitsHoldAcrossThreads) {
    Engine e("4");
    const char* fen = "r2q1rk1/pp1nbppp/2p1pn2/3p1b2/2PP4/1PN1PN2/PB3PPP/R2QKB1R w KQ - 1 9";
    for (long long limit : {20000LL, 200000LL}) {
        e.line("ucinewgame");
        e.line(std::string("position fen ") + fen);
        e.line("go nodes " + std::to_string(limit));
        Lines lines = e.read_until("bestmove", 30000);
        ASSERT_FALSE(lines.empty());
        long long nodes = -1;
        for (const std::string& l : lines)
            if (starts_with(l, "info time ")) nodes = field_of(words_of(l), "nodes");
        EXPECT_GE(nodes, limit) << "go nodes " << limit;
        EXPECT_LE(nodes, limit + limit / 100 + 1000) << "go nodes " << limit;
        EXPECT_EQ(legal_after(fen).count(bestmove_of(lines)), 1u);
    }
}

// A limit below what the first line costs: one thread passes it to finish depth 1 (a move
// must exist), and helpers add no more than the hundredth plus a thousand on top of that.
TEST(ThreadsProtocol, NodeLimitBelowTheFirstLineAddsLittleWithThreads) {
    Engine e("1");
    const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    auto nodes_of = [&](const std::string& threads) {
        e.line("setoption name Threads value " + threads);
        e.line("ucinewgame");
        e.line("position fen " + kiwipete);
        e.line("go nodes 1000");
        Lines lines = e.read_until("bestmove", 30000);
        long long nodes = -1;
        for (const std::string& l : lines)
            if (starts_with(l, "info time ")) nodes = field_of(words_of(l), "nodes");
        EXPECT_EQ(legal_after(kiwipete).count(bestmove_of(lines)), 1u) << "Threads " << threads;
        return nodes;
    };
    const long long one = nodes_of("1");
    ASSERT_GT(one, 1000) << "the fixture needs a first line dearer than the limit";
    for (const char* threads : {"2", "4", "8", "2", "4", "8"}) {
        const long long nodes = nodes_of(threads);
        EXPECT_GE(nodes, 1000) << "Threads " << threads;
        EXPECT_LE(nodes, one + 1000 / 100 + 1000) << "Threads " << threads << " against " << one << " on one";
    }
}

// A playing level is calibrated on one thread: with "Threads" at 4 it searches on one
// thread, within the budget of its rating (1350: at most 1600 nodes and 30% more, plus the
// polls' step), as at 1.
TEST(ThreadsProtocol, LevelsSearchOnOneThreadWhateverTheOption) {
    Engine e("4");
    e.line("setoption name UCI_LimitStrength value true");
    e.line("setoption name UCI_Elo value 1350");
    const char* fen = "r2q1rk1/pp1nbppp/2p1pn2/3p1b2/2PP4/1PN1PN2/PB3PPP/R2QKB1R w KQ - 1 9";
    for (int move = 0; move < 4; move++) {
        e.line(std::string("position fen ") + fen);
        e.line("go movetime 50");
        Lines lines = e.read_until("bestmove", 10000);
        long long nodes = -1;
        for (const std::string& l : lines)
            if (starts_with(l, "info time ")) nodes = field_of(words_of(l), "nodes");
        EXPECT_GT(nodes, 0);
        EXPECT_LE(nodes, 1600 * 13 / 10 + 250) << "a level's budget at Threads 4";
        EXPECT_EQ(e.thread_count(), 4) << "the pool stays; the level just does not wake it";
    }
}
