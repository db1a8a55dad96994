// Hostile input through the real engine binary: oversized, out-of-range and malformed
// positions, option values, go arguments, input lines and book files. After each the
// engine must still answer, with a legal move where it searches.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_test_util.h"
#include "book/book_file.h"
#include "engine_process.h"
#include "shell/shell.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The move of the "bestmove" line that ends `lines`; its ponder move must answer it.
std::string bestmove_in(const Lines& lines) {
    if (lines.empty() || !starts_with(lines.back(), "bestmove ")) return "";
    auto w = words(lines.back());
    return w.size() >= 2 ? w[1] : "";
}

// An engine with the book off (unless a test turns it on), driven as a GUI does.
struct Session : EngineProcess {
    explicit Session(const std::string& path = CORVANE_ENGINE, const std::vector<std::string>& args = {})
        : EngineProcess(path, args) {
        line("setoption name OwnBook value false");
    }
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
        EXPECT_EQ(legal_after(STARTPOS_FEN).count(best), 1u) << what << ": bestmove '" << best << "'";
    }
};

// Distinct "multipv" numbers among the lines of the last iteration.
// The engine's own clock as its last progress line gives it (ms since the go), or -1.
long long engine_time(const Lines& lines) {
    long long ms = -1;
    for (const std::string& l : lines) sscanf(l.c_str(), "info time %lld nodes", &ms);
    return ms;
}

int multipv_count(const Lines& lines) {
    std::set<int> seen;
    for (const std::string& l : lines) {
        if (starts_with(l, "info depth ") && l.find("seldepth") == std::string::npos) seen.clear();
        if (starts_with(l, "info multipv ")) seen.insert(std::stoi(l.substr(13)));
    }
    return int(seen.size());
}

std::string last_score(const Lines& lines) {
    std::string score;
    for (const std::string& l : lines) {
        size_t at = l.find(" score ");
        if (at == std::string::npos) continue;
        auto w = words(l.substr(at));
        score = w[1] + " " + w[2];
    }
    return score;
}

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
        // Thirty men, ten of them white bishops: the first move alone takes the quiescence
        // search half a minute at depth 1, so the clock must not wait for it.
        {"crowded board", "q1rB1B1q/n2Bbn2/1QnBBn2/N2n1K1n/n3R2B/P1q1R1B1/2Bk1B2/3Bq1rn w - - 0 1", "",
         "go movetime 300", 2, false},
        // A long legal game: 12000 plies of knight shuffles, then a pawn move.
        {"12001 plies", STARTPOS_FEN, repeat(shuffle, 3000) + " e2e4", "go depth 5", 0, false},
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
        EXPECT_LT(now_ms() - t, 5000);  // a limit 300 ms, or a small depth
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
        if (starts_with(c.go, "go depth")) {
            EXPECT_GT(scores, 0);
        }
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

// Option values beyond their advertised ranges are read as the nearest bound: every
// search after them ends with a legal move, and the engine stays usable.
TEST(HostileInput, OutOfRangeOptionsStillSearch) {
    const std::string fake_egbb = std::string("LD_LIBRARY_PATH=") + CORVANE_FAKE_EGBB_DIR;
    const std::string middlegame = "r1bqk2r/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R w KQkq - 0 6";
    struct Case {
        const char* option;
        const char* value;
        std::string fen;
        std::string moves;
        int lines;            // MultiPV lines expected in the last iteration (0: not checked)
        const char* score;    // last score reported (nullptr: not checked)
        bool bitbase;         // run with the stand-in bitbase library loaded
    } cases[] = {
        {"Hash", "99999", STARTPOS_FEN, "", 1, nullptr, false},  // 1024 MB, not a failed allocation
        {"Hash", "-5", STARTPOS_FEN, "", 1, nullptr, false},
        {"Hash", "abc", STARTPOS_FEN, "", 1, nullptr, false},
        {"MultiPV", "0", STARTPOS_FEN, "", 1, nullptr, false},
        {"MultiPV", "11", STARTPOS_FEN, "", 10, nullptr, false},
        {"MultiPV", "-3", STARTPOS_FEN, "", 1, nullptr, false},
        {"NullMove Reduction", "-1", middlegame, "", 0, nullptr, false},
        {"Verification Reduction", "-3", middlegame, "", 0, nullptr, false},
        {"Quiescence Check Plies", "99", middlegame, "", 0, nullptr, false},
        // The repetition is worth the contempt bound, 1000, to the side that steers into it.
        {"Contempt Factor", "-99999", STARTPOS_FEN, " g1f3 g8f6 f3g1 f6g8", 0, "cp 1000", false},
        {"Contempt Factor", "99999", STARTPOS_FEN, " g1f3 g8f6 f3g1 f6g8", 0, nullptr, false},
        // Five men: more than the probe can pass, so the bitbase must not be asked.
        {"Bitbase pieces", "9", "4k3/8/8/3n4/8/8/2B5/R3K3 w Q - 0 1", "", 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        std::unique_ptr<Session> e = c.bitbase ? std::make_unique<Session>("/usr/bin/env",
                                                                           std::vector<std::string>{fake_egbb, CORVANE_ENGINE})
                                               : std::make_unique<Session>();
        std::string setoption = std::string("setoption name ") + c.option + " value " + c.value;
        if (c.bitbase) {
            Lines banner = e->read_until("Bitbase");
            EXPECT_EQ(banner.empty() ? "" : banner.back(), "Bitbase loaded");
        }
        e->line(setoption);
        EXPECT_TRUE(e->ready());
        std::string position = "position fen " + c.fen + (c.moves.empty() ? "" : " moves" + c.moves);
        for (int round = 0; round < 2; round++) {
            e->line(position);
            Lines lines = e->go("go depth 5");
            std::string best = bestmove_in(lines);
            EXPECT_EQ(legal_after(c.fen, c.moves).count(best), 1u) << "bestmove '" << best << "'";
            if (c.lines) {
                EXPECT_EQ(multipv_count(lines), c.lines);
            }
            if (c.score) {
                EXPECT_EQ(last_score(lines), c.score);
            }
            // Set again once initialised: "Hash" then re-creates the table at once (the
            // largest table only once, to keep the test quick).
            if (setoption != "setoption name Hash value 99999") e->line(setoption);
        }
        e->expect_alive(setoption);
    }
}

// Go arguments beyond 32 bits, negative or zero: a limited search answers quickly; one
// whose limit lies beyond any game (or that has none) answers "stop" at once.
TEST(HostileInput, GoArgumentsOutOfRange) {
    struct Case {
        const char* go;
        bool limited;  // ends on its own, within a second
    } cases[] = {
        {"go wtime -5", true},  // no time left: the first chance to stop is taken
        {"go wtime -5 btime -5 winc -5 binc -5", true},
        {"go wtime 0 winc 0", true},
        {"go movetime 0", true},
        {"go depth 3 movetime -99999999999999999999999", true},
        {"go movetime 1e9", true},  // reads as 1 ms
        {"go nodes -1 depth 3", true},
        {"go nodes 99999999999999999999 depth 3", true},
        {"go depth 0", true},
        {"go mate 0", true},
        {"go mate -99999999999 movetime 200", true},
        {"go mate 99999999999 movetime 200", true},
        {"go movestogo 0 wtime 3000", true},
        {"go movestogo -99999999999 wtime 1200 winc 99999999999", true},
        {"go wtime 2000 movestogo 99999999999", true},
        {"go movetime 99999999999999", false},
        {"go depth 99999999999", false},
        {"go depth -99999999999", false},
        {"go wtime 99999999999999 btime 99999999999999 winc 99999999999999 movestogo 1", false},
    };
    Session e;
    const std::set<std::string> legal = legal_after(STARTPOS_FEN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        e.line("position startpos");
        e.line(c.go);
        // The engine's own clock says how long it searched; the test's clock only bounds
        // the answer far above what it needs, as a loaded machine may hold it a while.
        long long t = now_ms();
        Lines lines;
        if (c.limited) {
            lines = e.read_until("bestmove", 5000);
            EXPECT_GE(engine_time(lines), 0) << "no progress line";
            EXPECT_LT(engine_time(lines), 1000);
            EXPECT_LT(now_ms() - t, 3000);
        } else {
            EXPECT_TRUE(e.read_until("bestmove", 200).empty());
            e.line("stop");
            t = now_ms();
            lines = e.read_until("bestmove", 5000);
            EXPECT_LT(now_ms() - t, 2000);
        }
        EXPECT_EQ(legal.count(bestmove_in(lines)), 1u) << "bestmove '" << bestmove_in(lines) << "'";
        EXPECT_TRUE(e.ready());
    }
    e.expect_alive("after the go lines");
}

// NUL bytes, invalid UTF-8 and overlong lines, while idle and during a search. A line
// ends at its first NUL; what matches no command is ignored; nothing but printable
// text comes back.
TEST(HostileInput, MalformedLinesAreIgnored) {
    using namespace std::string_literals;
    std::string garbage;
    for (int i = 0; i < 200000; i++) garbage += char(0x80 + (i * 37) % 128);
    const std::string junk_lines = "\0isready\n"s
                                   "\xff\xfe\xfd\n"
                                   "isr\xc3\x28" "eady\n"
                                   "\xef\xbb\xbfisready\n"  // byte-order mark
                                   "go\xa0" "depth 1\n"
                                   "\x80\x80 position fen x\n"
                                   "setoption name Hash\xff value 64\n" +
                                   garbage + "\n";
    auto printable = [](const Lines& lines) {
        for (const std::string& l : lines)
            for (unsigned char ch : l)
                if (ch < 0x20 || ch > 0x7e) return false;
        return true;
    };

    Session e;
    e.send("isready\0junk\n"s);  // the line ends at the NUL: this is "isready"
    Lines lines = e.read_until("readyok", 2000);
    EXPECT_FALSE(lines.empty());
    e.send(junk_lines);
    e.line("isready");
    lines = e.read_until("readyok", 5000);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 1u) << lines.front();

    // Move lists with bad bytes: the moves before them are played, nothing after.
    e.send("position startpos moves e2e4\0 e7e5\n"s);
    lines = e.go("go depth 1");
    EXPECT_EQ(legal_after(STARTPOS_FEN, "e2e4").count(bestmove_in(lines)), 1u);
    e.send("position startpos moves e2e4 \xc3\xa9\x01\x7f e7e5\n"s);
    lines = e.go("go depth 1");
    EXPECT_EQ(legal_after(STARTPOS_FEN, "e2e4").count(bestmove_in(lines)), 1u);
    EXPECT_TRUE(printable(lines));

    // The same during a search: read, ignored, and the search still answers.
    e.line("position startpos");
    e.line("go infinite");
    e.send(junk_lines + "isready\0junk\n"s);
    EXPECT_FALSE(e.read_until("readyok", 5000).empty());
    e.line("stop");
    lines = e.read_until("bestmove", 5000);
    EXPECT_EQ(legal_after(STARTPOS_FEN).count(bestmove_in(lines)), 1u);
    EXPECT_TRUE(printable(lines));
    e.expect_alive("after the malformed lines");
}

// A position line of more than 65535 characters is cut there: the moves complete in
// its first part are played, the rest is read as a line of its own and ignored.
TEST(HostileInput, OverlongPositionLineIsCut) {
    std::string line = "position startpos moves" + repeat(shuffle, 4000);
    ASSERT_GT(line.size(), 65535u);
    Session e;
    e.line(line);
    Lines lines = e.go("go depth 4");
    std::string first_part = line.substr(std::string("position startpos moves").size(),
                                         65535 - std::string("position startpos moves").size());
    std::set<std::string> legal = legal_after(STARTPOS_FEN, first_part);
    EXPECT_EQ(legal.count(bestmove_in(lines)), 1u) << bestmove_in(lines);
    // The cut fell after 13102 plies: both knights are out and White is to move.
    EXPECT_EQ(legal, legal_after(STARTPOS_FEN, "g1f3 g8f6"));
    e.expect_alive("after the overlong line");
}

// Book files that are empty, cut short, unsorted or no book at all: the engine plays a
// legal move from the start position, from the book where it finds one, else by searching.
TEST(HostileInput, BrokenBookFilesFallBackToTheSearch) {
    const uint64_t start_key = board_at(STARTPOS_FEN).key;
    std::vector<TestBookEntry> before_start, unsorted, all_codes;
    for (uint64_t k = 0; k < 300; k++) before_start.push_back({k, book_code("d2d4"), 1});
    before_start.push_back({start_key, book_code("e2e4"), 1});
    unsorted = {{~0ULL, book_code("a2a4"), 1}, {start_key, book_code("e2e4"), 1}, {1, book_code("d2d4"), 1},
                {start_key, book_code("a1a1"), 9}, {0, 0, 0}, {start_key ^ 1, book_code("g1f3"), 1}};
    for (int code = 0; code < 65536; code += 97) all_codes.push_back({start_key, uint16_t(code), 7});
    std::string garbage;
    for (int i = 0; i < 1000; i++) garbage += char((i * 7919 + 13) & 0xFF);
    struct Case {
        const char* name;
        std::vector<TestBookEntry> entries;
        std::string extra;  // raw bytes after the entries
        // The move the book must give; "" when the start position cannot be in the file,
        // so the engine must search; nullptr when either is right.
        const char* book_move;
    } cases[] = {
        {"empty", {}, "", ""},
        {"shorter than an entry", {}, std::string(15, '\x55'), ""},
        {"text", {}, "This is not an opening book at all, just some words.\n", ""},
        {"garbage", {}, garbage, ""},
        {"cut inside the last entry", before_start, std::string(9, '\x77'), "e2e4"},
        {"unsorted", unsorted, "", nullptr},
        {"every move code", all_codes, "", nullptr},
    };
    std::vector<std::string> paths;
    auto run = [](const std::string& path, const char* book_move) {
        Session e;
        e.line("setoption name OwnBook value true");
        e.line("setoption name BookFile value " + path);
        e.line("position startpos");
        Lines lines = e.go("go depth 3");
        std::string best = bestmove_in(lines);
        EXPECT_EQ(legal_after(STARTPOS_FEN).count(best), 1u) << "bestmove '" << best << "'";
        bool searched = false;
        for (const std::string& l : lines) searched = searched || starts_with(l, "info depth 3 ");
        if (book_move && *book_move) {
            EXPECT_EQ(best, book_move);
            EXPECT_FALSE(searched);
        } else if (book_move) {
            EXPECT_TRUE(searched);
        }
        e.line("position startpos moves e2e4");
        best = bestmove_in(e.go("go depth 3"));
        EXPECT_EQ(legal_after(STARTPOS_FEN, "e2e4").count(best), 1u) << "bestmove '" << best << "'";
        e.expect_alive(path);
        EXPECT_EQ(e.stderr_text(), "");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = book_test_path(std::string("hostile_") + std::to_string(paths.size()));
        paths.push_back(path);
        write_book(path, c.entries, c.extra);
        run(path, c.book_move);
    }
    // Names that are no readable file: no book, no message.
    run(book_test_path("no_such_book"), "");
    run(std::string(CORVANE_BUILD_DIR), "");  // a directory
    for (const std::string& p : paths) unlink(p.c_str());
}

// Tablebase folders that hold no usable table: a clear "info string Syzygy:" line that names
// each damaged file, and the searches go on (without that table), at one and at four threads.
TEST(HostileInput, BrokenTablebasesLeaveTheSearchWithoutTables) {
    const std::string tables = std::string(CORVANE_TEST_DATA) + "/syzygy";
    const std::string base = std::string(CORVANE_BUILD_DIR) + "/hostile_syzygy";
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto folder = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string dir = base + "/" + name;
        mkdir(base.c_str(), 0755);
        mkdir(dir.c_str(), 0755);
        for (const auto& [file, bytes] : files) std::ofstream(dir + "/" + file, std::ios::binary) << bytes;
        return dir;
    };
    std::string noise;
    for (int i = 0; i < 40000; i++) noise += char((i * 7919 + 13) ^ (i >> 3));
    const std::string krk_w = slurp(tables + "/KRvK.rtbw"), kqk_w = slurp(tables + "/KQvK.rtbw");
    const std::string krk_z = slurp(tables + "/KRvK.rtbz"), kqk_z = slurp(tables + "/KQvK.rtbz");
    const std::string kpk_w = slurp(tables + "/KPvK.rtbw"), kpk_z = slurp(tables + "/KPvK.rtbz");
    ASSERT_GT(krk_w.size(), 64u);
    ASSERT_GT(kpk_w.size(), 2000u);
    // Headers intact, contents not: only reading a position can tell.
    const std::string bad_krk = krk_w.substr(0, 64) + noise.substr(0, krk_w.size() - 64);
    const std::string bad_kqk = kqk_w.substr(0, 64) + noise.substr(0, kqk_w.size() - 64);
    // A pipe would block whoever opens it for reading until a writer comes.
    const std::string pipe_folder = folder("pipe", {{"KRvK.rtbw", krk_w}, {"KRvK.rtbz", krk_z}});
    unlink((pipe_folder + "/KQvK.rtbw").c_str());
    ASSERT_EQ(mkfifo((pipe_folder + "/KQvK.rtbw").c_str(), 0644), 0);
    // The sparse index of KPvK.rtbw (bytes 1662 to 1893) overwritten, its checksum made to
    // match again: the damage shows only when a search reads a KPvK position.
    const std::string restamped = folder("restamped", {{"KPvK.rtbz", kpk_z}, {"KRvK.rtbw", krk_w}});
    RunResult made = run_binary(CORVANE_TOOL, {"tb-fixture", tables + "/KPvK.rtbw", restamped + "/KPvK.rtbw", "1662", "232"}, "");
    ASSERT_EQ(made.status, 0) << made.err;
    struct Case {
        std::string name;
        std::string path;
        std::vector<std::string> named;  // files the engine must call damaged
    };
    std::vector<Case> cases = {
        {"a file", std::string(CORVANE_TEST_DATA) + "/perft.epd", {}},
        {"missing folder", base + "/no_such_folder", {}},
        {"empty folder", folder("empty", {}), {}},
        {"garbage files", folder("garbage", {{"KRvK.rtbw", noise.substr(0, 208)}, {"KQvK.rtbw", noise}}),
         {"KRvK.rtbw", "KQvK.rtbw"}},
        {"corrupt contents", folder("corrupt", {{"KRvK.rtbw", bad_krk}, {"KRvK.rtbz", krk_z},
                                                {"KQvK.rtbw", bad_kqk}, {"KQvK.rtbz", kqk_z}}),
         {"KRvK.rtbw", "KQvK.rtbw"}},
        {"truncated", folder("truncated", {{"KRvK.rtbw", krk_w.substr(0, 80)}, {"KRvK.rtbz", krk_z.substr(0, 80)},
                                           {"KQvK.rtbw", kqk_w.substr(0, 144)}, {"KQvK.rtbz", kqk_z.substr(0, 500)}}),
         {"KRvK.rtbw", "KQvK.rtbw"}},
        {"cut to half", folder("half", {{"KPvK.rtbw", kpk_w.substr(0, kpk_w.size() / 2)},
                                        {"KPvK.rtbz", kpk_z.substr(0, kpk_z.size() / 2)}}),
         {"KPvK.rtbw", "KPvK.rtbz"}},
        {"checksum matches, index damaged", restamped, {"KPvK.rtbw"}},
        {"a named pipe for a table", pipe_folder, {}},
        {"5000 characters", repeat("/overlong", 556).substr(0, 5000), {}},
        {"several bad folders", base + "/empty:" + std::string(CORVANE_TEST_DATA) + "/perft.epd::", {}},
    };
    // One changed byte anywhere in the header: the flags, the piece order, the block sizes,
    // the code lengths, the pairing tree.
    for (const size_t at : {4u, 6u, 30u, 300u, 1500u}) {
        std::string one = kpk_w;
        one[at] = char(one[at] ^ 0x10);
        cases.push_back({"KPvK.rtbw byte " + std::to_string(at) + " changed",
                         folder("byte" + std::to_string(at), {{"KPvK.rtbw", one}, {"KPvK.rtbz", kpk_z}}), {"KPvK.rtbw"}});
    }
    const std::string krk = "8/8/8/4k3/8/8/8/KR6 w - - 0 1", kqk = "8/8/8/4k3/8/8/8/KQ6 b - - 0 1";
    const std::string kpk_draw = "8/8/8/8/8/4k3/4P3/4K3 w - - 0 1";
    for (const int threads : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at threads " + std::to_string(threads));
            Session e;
            e.line("setoption name Threads value " + std::to_string(threads));
            e.line("setoption name SyzygyPath value " + c.path);
            e.line("isready");
            Lines lines = e.read_until("readyok", 10000);
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(any_starts_with(lines, "info string Syzygy: ")) << lines[0];
            for (const std::string& fen : {krk, kqk, kpk_draw}) {
                e.line("position fen " + fen);
                const Lines out = e.go("go depth 8");
                lines.insert(lines.end(), out.begin(), out.end());
                std::string best = bestmove_in(out);
                EXPECT_EQ(legal_after(fen).count(best), 1u) << fen << ": bestmove '" << best << "'";
                if (fen != kpk_draw) continue;
                // A draw, whatever the damaged tables might have said.
                for (const std::string& l : out) {
                    EXPECT_EQ(l.find("score mate"), std::string::npos) << l;
                    const size_t at = l.find(" score cp ");
                    if (at != std::string::npos) {
                        EXPECT_LT(std::stol(l.substr(at + 10)), 1000) << l;
                    }
                }
            }
            for (const std::string& file : c.named)
                EXPECT_TRUE(any_starts_with(lines, "info string Syzygy: " + file + " is damaged, not used")) << file;
            // Good tables after bad ones load as usual.
            e.line("setoption name SyzygyPath value " + tables);
            e.line("isready");
            lines = e.read_until("readyok", 10000);
            EXPECT_TRUE(any_starts_with(lines, "info string Syzygy: 6 tables found, up to 4 men"));
            e.expect_alive(c.name.c_str());
        }
    }
}
