// The Windows executables under Wine, started the way a Windows GUI starts an engine (on
// a Windows pipe, through pipe_host.exe). tools/wine-tests.sh builds them, prepares Wine
// and runs these tests with CORVANE_WINE and CORVANE_WINDOWS_DIR set; without those the
// tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "book/book_file.h"
#include "engine_process.h"

namespace {

// Wine's start-up is slow, far more so on a loaded machine.
constexpr int wine_timeout_ms = 120000;

std::string env_text(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

bool wine_ready() { return !env_text("CORVANE_WINE").empty() && !env_text("CORVANE_WINDOWS_DIR").empty(); }

#define REQUIRE_WINE()                                                                      \
    if (!wine_ready()) GTEST_SKIP() << "CORVANE_WINE and CORVANE_WINDOWS_DIR not set; run " \
                                       "tools/wine-tests.sh"

std::string windows_file(const std::string& name) { return env_text("CORVANE_WINDOWS_DIR") + "/" + name; }

// Wine arguments that run `program` (a file in the Windows build) on a Windows pipe.
std::vector<std::string> hosted(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {windows_file("pipe_host.exe"), windows_file(program)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

RunResult run_windows(const std::string& program, const std::string& input,
                      const std::vector<std::string>& args = {}) {
    return run_binary(env_text("CORVANE_WINE"), hosted(program, args), input, wine_timeout_ms);
}

// Windows programs end their lines with CR LF; the lines without the CR.
std::vector<std::string> without_cr(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
        out.push_back(!line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
    }
    return out;
}

struct Build {
    const char* windows;  // the Windows executable
    std::string linux_build;  // the Linux build with the same instruction set
};

// The 64-bit executable is left out where Wine has no 64-bit loader (tools/wine-tests.sh
// says so with a SKIPPED line).
std::vector<Build> builds() {
    std::vector<Build> all;
    if (env_text("CORVANE_WINE_WIN64") != "no") all.push_back({"corvane_x64.exe", CORVANE_ENGINE});
#ifdef CORVANE_X86_32_BUILT
    const std::string dir = CORVANE_BUILD_DIR;
    all.push_back({"corvane.exe", dir + "/corvane"});
    all.push_back({"corvane_mmx.exe", dir + "/corvane_mmx"});
    all.push_back({"corvane_sse2.exe", dir + "/corvane_sse2"});
#else
    all.push_back({"corvane.exe", CORVANE_ENGINE});
    all.push_back({"corvane_mmx.exe", CORVANE_ENGINE});
    all.push_back({"corvane_sse2.exe", CORVANE_ENGINE});
#endif
    return all;
}

TEST(WinePlatform, InputPendingOnAPipeNeverBlocksAndSeesTheEnd) {
    REQUIRE_WINE();
    EngineProcess probe(env_text("CORVANE_WINE"), hosted("platform_probe.exe", {"input"}));
    std::string line;
    // Nothing sent yet: the test must say "nothing waiting" rather than block in a read.
    ASSERT_TRUE(probe.read_line(line, wine_timeout_ms));
    EXPECT_EQ(line, "idle\r");
    probe.send("hello\r\n");
    ASSERT_TRUE(probe.read_line(line, wine_timeout_ms));
    EXPECT_EQ(line, "line hello\r");
    ASSERT_TRUE(probe.read_line(line, wine_timeout_ms));
    EXPECT_EQ(line, "idle\r");
    // Two lines in one write: the second is still seen waiting after the first is read.
    probe.send("first\nsecond\r\n");
    ASSERT_TRUE(probe.read_line(line, wine_timeout_ms));
    EXPECT_EQ(line, "line first\r");
    ASSERT_TRUE(probe.read_line(line, wine_timeout_ms));
    EXPECT_EQ(line, "line second\r");
    ASSERT_TRUE(probe.read_line(line, wine_timeout_ms));
    EXPECT_EQ(line, "idle\r");
    // The closed pipe counts as waiting input, and the read then meets the end.
    probe.close_input();
    ASSERT_TRUE(probe.read_line(line, wine_timeout_ms));
    EXPECT_EQ(line, "eof\r");
    EXPECT_EQ(probe.wait_exit(wine_timeout_ms), 0);
}

TEST(WinePlatform, WallClockAndProcessorTime) {
    REQUIRE_WINE();
    // 300 ms asleep, then 300 ms busy: the wall clock sees both, the processor clock only
    // the busy part (on Windows the C library's clock() would count the sleep too). The
    // bounds keep to the clocks' own readings: the wall clock ticks in steps of up to
    // 16 ms, and a loaded machine stretches the busy part's wall time, never its own.
    RunResult r = run_windows("platform_probe.exe", "", {"clocks"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1u);
    long long wall_ms = 0, sleep_ms = 0;
    double cpu = -1;
    ASSERT_EQ(sscanf(r.out[0].c_str(), "wall %lld sleep %lld cpu %lf", &wall_ms, &sleep_ms, &cpu), 3)
        << r.out[0];
    long long busy_ms = wall_ms - sleep_ms;
    EXPECT_GE(sleep_ms, 300 - 50);  // the sleep, less a few ticks of the wall clock
    EXPECT_GE(busy_ms, 300);        // the busy loop ran until the wall clock said so
    EXPECT_LT(wall_ms, 60000);
    EXPECT_GT(cpu, 0.0);
    // At most the busy part, with a tick of either clock to spare: the sleep is not in it.
    EXPECT_LT(cpu, busy_ms / 1000.0 + 0.1) << r.out[0];
}

TEST(WinePlatform, WallClockCountsOnAcrossTheTickCounterWrap) {
    REQUIRE_WINE();
    RunResult r = run_windows("platform_probe.exe", "", {"ticks", "4294967040", "4294967290", "10", "600", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, (std::vector<std::string>{"4294967040\r", "4294967290\r", "4294967306\r",
                                               "4294967896\r", "8589934599\r"}));
}

TEST(WinePlatform, LibraryAndSymbolLookup) {
    REQUIRE_WINE();
    struct Case {
        const char* library;
        const char* symbol;
        const char* expected;
    };
    const Case cases[] = {
        {"kernel32.dll", "GetTickCount", "symbol found\r"},
        {"kernel32.dll", "no_such_export", "symbol missing\r"},
        {"egbbdll.dll", "load_egbb", "library missing\r"},
    };
    for (const Case& c : cases) {
        RunResult r = run_windows("platform_probe.exe", "", {"library", c.library, c.symbol});
        EXPECT_EQ(r.status, 0) << c.library << " " << c.symbol;
        EXPECT_EQ(r.out, std::vector<std::string>{c.expected}) << c.library << " " << c.symbol;
    }
}

TEST(WineEngine, SessionMatchesTheLinuxBuild) {
    REQUIRE_WINE();
    // CR LF input as a Windows GUI sends it; the session ends with the end of input.
    const std::string session =
        "uci\r\nisready\r\nsetoption name Hash value 32\r\n"
        "position startpos moves e2e4 e7e5 g1f3 zz\r\nisready\r\n";
    for (const Build& build : builds()) {
        SCOPED_TRACE(build.windows);
        RunResult expected = run_binary(build.linux_build, {}, session);
        RunResult got = run_windows(build.windows, session);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.status, expected.status);
        ASSERT_GE(expected.out.size(), 3u);
        EXPECT_EQ(expected.out.back(), "readyok");
        EXPECT_EQ(without_cr(got.out), expected.out);
    }
}

// The command-line bench as a framework's Windows worker runs it: the same position counts
// and closing line as the Linux build (the rate aside), and status 2 for a bad depth.
TEST(WineEngine, BenchMatchesTheLinuxBuild) {
    REQUIRE_WINE();
    const std::regex rate(" [0-9]+ nps$");
    for (const Build& build : builds()) {
        SCOPED_TRACE(build.windows);
        RunResult expected = run_binary(build.linux_build, {"bench", "5"}, "");
        RunResult got = run_windows(build.windows, "", {"bench", "5"});
        EXPECT_EQ(got.status, 0) << got.err;
        ASSERT_EQ(expected.out.size(), 31u);
        std::vector<std::string> lines = without_cr(got.out);
        ASSERT_EQ(lines.size(), expected.out.size());
        for (size_t i = 0; i < lines.size(); i++)
            EXPECT_EQ(std::regex_replace(lines[i], rate, " nps"), std::regex_replace(expected.out[i], rate, " nps"));
        EXPECT_EQ(run_windows(build.windows, "", {"bench", "x"}).status, 2);
    }
}

TEST(WineEngine, QuitAndFatalErrorsEndTheProcessWithTheirStatus) {
    REQUIRE_WINE();
    struct Case {
        const char* input;
        int status;
        const char* last_line;
        const char* error;
    };
    const Case cases[] = {
        {"isready\r\nquit\r\nisready\r\n", 0, "readyok\r", ""},
        {"position fen 8/8/8\r\nisready\r\n", 1, "Bitbase not loaded\r", "board_from_fen(): bad FEN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        RunResult r = run_windows("corvane.exe", c.input);
        EXPECT_EQ(r.status, c.status);
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), c.last_line);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST(WineEngine, BindsTheBitbaseLibraryBesideIt) {
    REQUIRE_WINE();
    // bitbase/ holds the engine and a stand-in egbbdll.dll that reports its calls.
    RunResult with = run_windows("bitbase/corvane.exe", "quit\r\n");
    EXPECT_EQ(with.status, 0);
    ASSERT_EQ(with.out.size(), 3u);
    EXPECT_EQ(with.out[1], "load_egbb []\r");
    EXPECT_EQ(with.out[2], "Bitbase loaded\r");
    RunResult without = run_windows("corvane.exe", "quit\r\n");
    EXPECT_EQ(without.out, (std::vector<std::string>{with.out[0], "Bitbase not loaded\r"}));
}

// Every Windows executable maps the tables through its own platform layer and finds the
// win of K+R v K in them (Wine shows the Linux root as drive Z:).
TEST(WineEngine, TablebasesAreProbed) {
    REQUIRE_WINE();
    std::string folder = std::string("Z:") + CORVANE_TEST_DATA + "/syzygy";
    std::replace(folder.begin(), folder.end(), '/', '\\');
    for (const Build& b : builds()) {
        SCOPED_TRACE(b.windows);
        RunResult r = run_windows(b.windows, "setoption name SyzygyPath value " + folder +
                                                 "\r\nposition fen 8/8/8/4k3/8/8/8/KR6 w - - 0 1\r\n"
                                                 "go depth 6\r\nisready\r\n");
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> lines = without_cr(r.out);
        EXPECT_TRUE(any_starts_with(lines, "info string Syzygy: 6 tables found, up to 4 men"));
        long hits = 0;
        bool won = false;
        for (const std::string& l : lines) {
            const size_t at = l.find(" tbhits ");
            if (at != std::string::npos) hits = std::max(hits, std::stol(l.substr(at + 8)));
            const size_t score = l.find(" score cp ");
            if (score != std::string::npos) won = std::stol(l.substr(score + 10)) > 19000;
        }
        EXPECT_GT(hits, 0);
        EXPECT_TRUE(won) << "the last score is no tablebase win";
        EXPECT_TRUE(any_starts_with(lines, "bestmove "));
    }
}

// A Windows engine under Wine on a Windows pipe.
struct WindowsEngine : EngineProcess {
    explicit WindowsEngine(const std::string& program)
        : EngineProcess(env_text("CORVANE_WINE"), hosted(program)) {}
};

TEST(WineEngine, SearchAnswersIsreadyAndStopsOnStop) {
    REQUIRE_WINE();
    WindowsEngine engine("corvane.exe");
    engine.line("position startpos\r");
    engine.line("go infinite\r");
    ASSERT_FALSE(engine.read_until("info depth", wine_timeout_ms).empty());
    // Read from inside the running search: the pipe test must see the line waiting.
    engine.line("isready\r");
    std::vector<std::string> lines = engine.read_until("readyok", wine_timeout_ms);
    ASSERT_FALSE(lines.empty()) << "no readyok during the search";
    EXPECT_FALSE(any_starts_with(lines, "bestmove"));
    engine.line("stop\r");
    lines = engine.read_until("bestmove", wine_timeout_ms);
    ASSERT_FALSE(lines.empty()) << "no bestmove after stop";
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8])?\r")))
        << lines.back();
    engine.line("quit\r");
    EXPECT_EQ(engine.wait_exit(wine_timeout_ms), 0);
}

TEST(WineEngine, TimedSearchStopsOnItsOwnClock) {
    REQUIRE_WINE();
    WindowsEngine engine("corvane.exe");
    engine.line("position startpos\r");
    engine.line("go movetime 500\r");
    std::vector<std::string> lines = engine.read_until("bestmove", wine_timeout_ms);
    ASSERT_FALSE(lines.empty()) << "no bestmove";
    // The last progress line, written as the search ends, gives its elapsed time.
    long long elapsed_ms = -1;
    for (const std::string& line : lines) sscanf(line.c_str(), "info time %lld", &elapsed_ms);
    EXPECT_GE(elapsed_ms, 500);
    EXPECT_LT(elapsed_ms, 30000);
    engine.line("quit\r");
    EXPECT_EQ(engine.wait_exit(wine_timeout_ms), 0);
}

TEST(WineEngine, EndOfInputOrQuitDuringASearchEndsTheProcess) {
    REQUIRE_WINE();
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "end of input");
        WindowsEngine engine("corvane.exe");
        engine.line("position startpos\r");
        engine.line("go infinite\r");
        ASSERT_FALSE(engine.read_until("info depth", wine_timeout_ms).empty());
        if (quit)
            engine.line("quit\r");
        else
            engine.close_input();
        EXPECT_EQ(engine.wait_exit(wine_timeout_ms), 0);
        EXPECT_FALSE(any_starts_with(engine.read_all(wine_timeout_ms), "bestmove"));
    }
}

// The lines of a search that do not depend on the clock: depth and PV lines without their
// time and speed, the final hash fill and the best move. A hash fill line also comes once a
// second during a long search, so only the one right before the best move is compared.
std::vector<std::string> clock_free(const std::vector<std::string>& lines) {
    std::vector<std::string> final_reports;
    for (size_t i = 0; i < lines.size(); i++) {
        bool periodic_fill = starts_with(lines[i], "info hashfull") &&
                             (i + 1 == lines.size() || !starts_with(lines[i + 1], "bestmove"));
        if (!periodic_fill) final_reports.push_back(lines[i]);
    }
    return clock_free_lines(final_reports, {"info depth", "info multipv", "info hashfull", "bestmove"});
}

// Plays each command; after a "go" waits for its best move before the next command,
// since lines sent during a search are read and dropped by it.
std::vector<std::string> play(EngineProcess& engine, const std::vector<std::string>& commands,
                              const std::string& line_end) {
    std::vector<std::string> out;
    for (const std::string& command : commands) {
        engine.line(command + line_end);
        if (command.compare(0, 3, "go ") != 0) continue;
        std::vector<std::string> lines = engine.read_until("bestmove", wine_timeout_ms);
        EXPECT_FALSE(lines.empty()) << "no bestmove for " << command;
        out.insert(out.end(), lines.begin(), lines.end());
    }
    engine.line("quit" + line_end);
    EXPECT_EQ(engine.wait_exit(wine_timeout_ms), 0);
    return out;
}

TEST(WineEngine, DepthSearchesMatchTheLinuxBuild) {
    REQUIRE_WINE();
    // The book (a2a3 from the start, a move no search picks) read through Windows files.
    const std::string book = book_test_path("wine");
    write_book(book, {{0x463b96181691fc9cULL, book_code("a2a3"), 1}});
    const std::vector<std::string> commands = {
        "setoption name BookFile value " + book,
        "position startpos",
        "go depth 3",
        "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
        "go depth 7",
        "setoption name MultiPV value 3",
        "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9",
        "go depth 6",
        "position fen 8/5pk1/6p1/8/3R4/6P1/r4PKP/8 b - - 0 40",
        "go depth 10",
    };
    for (const Build& build : builds()) {
        SCOPED_TRACE(build.windows);
        EngineProcess linux_engine(build.linux_build);
        std::vector<std::string> expected = clock_free(play(linux_engine, commands, ""));
        WindowsEngine windows_engine(build.windows);
        std::vector<std::string> got = clock_free(without_cr(play(windows_engine, commands, "\r")));
        ASSERT_GE(expected.size(), 8u);
        auto first_best = std::find_if(expected.begin(), expected.end(), [](const std::string& line) {
            return starts_with(line, "bestmove");
        });
        ASSERT_NE(first_best, expected.end());
        EXPECT_EQ(*first_best, "bestmove a2a3");
        EXPECT_EQ(got, expected);
    }
    remove(book.c_str());
}

// Helper threads on the Windows run-time: each has its own thread-local search state and
// leaves its search by the same exception as the main thread when told to stop.
TEST(WineEngine, ThreadedSearchesEndWithABestMove) {
    REQUIRE_WINE();
    static const std::regex best("bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder [a-h][1-8][a-h][1-8][qrbn]?)?");
    for (const Build& build : builds()) {
        SCOPED_TRACE(build.windows);
        WindowsEngine engine(build.windows);
        engine.line("setoption name Threads value 3\r");
        engine.line("position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9\r");
        engine.line("go depth 9\r");
        std::vector<std::string> lines = without_cr(engine.read_until("bestmove", wine_timeout_ms));
        ASSERT_FALSE(lines.empty()) << "no bestmove after go depth";
        EXPECT_TRUE(std::regex_match(lines.back(), best)) << lines.back();
        engine.line("go infinite\r");
        // A helper's completed iteration may be taken over, so depths can be skipped: wait for
        // any depth of 6 or more.
        std::string line;
        while (engine.read_line(line, wine_timeout_ms) &&
               !(starts_with(line, "info depth ") && std::atoi(line.c_str() + 11) >= 6)) {
        }
        ASSERT_TRUE(starts_with(line, "info depth ")) << "no depth 6 while three threads search";
        engine.line("stop\r");
        lines = without_cr(engine.read_until("bestmove", wine_timeout_ms));
        ASSERT_FALSE(lines.empty()) << "no bestmove after stop";
        EXPECT_TRUE(std::regex_match(lines.back(), best)) << lines.back();
        engine.line("quit\r");
        EXPECT_EQ(engine.wait_exit(wine_timeout_ms), 0);
    }
}

TEST(WineEngine, BitbaseAnswersReachTheSearch) {
    REQUIRE_WINE();
    // King and pawn against king: every probe names both kings and the white pawn (code 6),
    // and the stand-in library's "draw" answers make the score 0.
    WindowsEngine engine("bitbase/corvane.exe");
    std::vector<std::string> lines =
        without_cr(play(engine, {"position fen 8/8/8/8/8/8/4P3/4K2k w - - 0 1", "go depth 2"}, "\r"));
    static const std::regex probe("probe_egbb [01] [0-9]+ [0-9]+ 6 [0-9]+ 0 0");
    int probes = 0;
    std::string last_pv;
    for (const std::string& line : lines) {
        if (line.compare(0, 10, "probe_egbb") == 0) {
            EXPECT_TRUE(std::regex_match(line, probe)) << line;
            probes++;
        }
        if (line.compare(0, 12, "info multipv") == 0) last_pv = line;
    }
    EXPECT_GT(probes, 0);
    EXPECT_NE(last_pv.find(" score cp 0 "), std::string::npos) << last_pv;
}

}  // namespace
