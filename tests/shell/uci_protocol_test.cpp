// The shell as a GUI sees it: the engine binary driven through pipes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book_file.h"
#include "engine_process.h"
#include "shell/shell.h"

namespace {

// Runs the engine binary and compares its printed lines with the tables and literals below. Most
// tests hand run_binary a complete input and check output and exit status afterwards; those that
// must read an answer before sending the next command drive an EngineProcess instead. The two
// option tables serve twice: joined, they form the exact answer to "uci", and their order fixes
// the indexes by which later tests pick single options.
const char* const banner = "Corvane based on Halvek 2.1 and Mirrel by Ambrel, Kovrin and Ulsted";

// The order counts as much as the text: tests below index the engine's answer by position, with 0
// for Hash, 5 for BookFile and 48 for Contempt Factor. An option inserted in the middle shifts
// those indexes as well as the expected answer.
const std::vector<std::string> option_lines = {
    "option name Hash type spin default 16 min 4 max 1024",
    "option name Search Time type spin default 0 min 0 max 3600",
    "option name Search Depth type spin default 0 min 0 max 20",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name BookFile type string default performance.bin",
    "option name MultiPV type spin default 1 min 1 max 10",
    "option name Bitbase pieces type spin default 4 min 3 max 4",
    "option name NullMove Pruning type combo default Always var Always var Fail High var Never",
    "option name NullMove Reduction type spin default 3 min 1 max 4",
    "option name Verification Search type combo default Always var Always var Endgame var Never",
    "option name Verification Reduction type spin default 5 min 1 max 6",
    "option name History Pruning type check default true",
    "option name History Threshold type spin default 70 min 0 max 100",
    "option name History Research on Beta type check default true",
    "option name Rebel Reductions type check default true",
    "option name Futility Pruning type check default true",
    "option name Futility Margin type spin default 100 min 0 max 500",
    "option name Extended Futility Margin type spin default 300 min 0 max 900",
    "option name Futility Pruning Depth type spin default 3 min 1 max 6",
    "option name Delta Pruning type check default true",
    "option name Delta Margin type spin default 50 min 0 max 500",
    "option name Quiescence Check Plies type spin default 1 min 0 max 5",
    "option name Alt Pawn SQT type check default false",
    "option name Alt Knight SQT type check default false",
    "option name Alt Bishop SQT type check default false",
    "option name Chess Knowledge type spin default 100 min 0 max 500",
    "option name Piece Activity type spin default 100 min 0 max 500",
    "option name Pawn Shelter type spin default 100 min 0 max 500",
    "option name Pawn Storm type spin default 100 min 0 max 500",
    "option name King Attack type spin default 100 min 0 max 500",
    "option name Pawn Structure type spin default 100 min 0 max 500",
    "option name Passed Pawns type spin default 100 min 0 max 500",
    "option name Opening Pawn Value type spin default 70 min 0 max 10000",
    "option name Opening Knight Value type spin default 325 min 0 max 10000",
    "option name Opening Bishop Value type spin default 325 min 0 max 10000",
    "option name Opening Rook Value type spin default 500 min 0 max 10000",
    "option name Opening Queen Value type spin default 975 min 0 max 10000",
    "option name Endgame Pawn Value type spin default 90 min 0 max 10000",
    "option name Endgame Knight Value type spin default 315 min 0 max 10000",
    "option name Endgame Bishop Value type spin default 315 min 0 max 10000",
    "option name Endgame Rook Value type spin default 500 min 0 max 10000",
    "option name Endgame Queen Value type spin default 975 min 0 max 10000",
    "option name Bishop Pair Opening type spin default 50 min 0 max 1000",
    "option name Bishop Pair Endgame type spin default 70 min 0 max 1000",
    "option name Queen Knight combo type spin default 15 min 0 max 1000",
    "option name Rook Bishop combo type spin default 15 min 0 max 1000",
    "option name Bad Trade Value type spin default 50 min 0 max 1000",
    "option name Contempt Factor type spin default 0 min -1000 max 1000",
};

// Options beyond the 49, announced after them.
const std::vector<std::string> extra_option_lines = {
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name Syzygy50MoveRule type check default true",
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
    "option name UCI_Chess960 type check default false",
    "option name Threads type spin default 1 min 1 max 256",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1350 min 1350 max 2200",
    "option name Move Overhead type spin default 0 min 0 max 5000",
    "option name Clear Hash type button",
    "option name UCI_ShowWDL type check default false",
    "option name UCI_AnalyseMode type check default false",
};

// Joins the tables into the full answer: two id lines, the 49 options, the 12 extra ones, then
// "uciok". The comparison of vectors depends on order, so swapped lines fail just as missing ones
// do.
std::vector<std::string> expected_uci_answer() {
    std::vector<std::string> lines = {"id name Corvane 1.0 Beta 4bx", "id author Ambrel, Kovrin and Ulsted"};
    lines.insert(lines.end(), option_lines.begin(), option_lines.end());
    lines.insert(lines.end(), extra_option_lines.begin(), extra_option_lines.end());
    lines.push_back("uciok");
    return lines;
}

// The option lines of the engine's answer to "uci" after the given input lines.
std::vector<std::string> uci_after(const std::vector<std::string>& input) {
    std::string text;
    for (auto& l : input) text += l + "\n";
    // The settings go in ahead of "uci", so the answer announces the values they left behind. The
    // final "quit" ends the process, and the status check makes a crash on a setting fail the
    // calling test.
    RunResult r = run_binary(CORVANE_ENGINE, {}, text + "uci\nquit\n");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> options;
    // Dropping the banner, the id lines and "uciok" leaves the options alone, so that index i here
    // is index i of the option tables.
    for (auto& l : r.out)
        if (l.rfind("option name ", 0) == 0) options.push_back(l);
    return options;
}

}  // namespace

TEST(UciProtocol, StartupAndUciAnswerExactly) {
    RunResult r = run_binary(CORVANE_ENGINE, {}, "uci\nquit\n");
    EXPECT_EQ(r.status, 0);
    // These two lines come before the answer to the first command; with empty input they are the
    // whole output, as the next test shows.
    std::vector<std::string> expected = {banner, "Bitbase not loaded"};
    auto uci = expected_uci_answer();
    expected.insert(expected.end(), uci.begin(), uci.end());
    // The whole output is compared, not searched, so an extra line anywhere fails.
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

TEST(UciProtocol, EndOfInputAndQuitEndWithStatusZero) {
    // No "quit" is sent here: the end of the input alone must stop the engine, with the same
    // status.
    RunResult eof = run_binary(CORVANE_ENGINE, {}, "");
    EXPECT_EQ(eof.status, 0);
    EXPECT_EQ(eof.out, (std::vector<std::string>{banner, "Bitbase not loaded"}));
    RunResult quit = run_binary(CORVANE_ENGINE, {}, "quit\nisready\n");
    EXPECT_EQ(quit.status, 0);
    // The two start-up lines are the whole count; an answer to the "isready" behind "quit" would
    // make it three.
    EXPECT_EQ(quit.out.size(), 2u) << "nothing may be handled after quit";
}

TEST(UciProtocol, LinesThatMatchNothingAreSilent) {
    // Each of these must produce no output at all; the final isready proves the engine is alive.
    const char* silent[] = {
        "go",           // no blank: not a go command
        "quit ",        // quit needs the exact line
        "debug on",     "debug ",
        "ISREADY",      "uci extra",     "stop",       "ponderhit",
        "ucinewgame",   "hello world",   "",           " isready",
        "setoption name Nope value 1",   "setoption name Hash",
    };
    std::string input;
    for (const char* s : silent) input += std::string(s) + "\n";
    input += "isready\n";
    RunResult r = run_binary(CORVANE_ENGINE, {}, input);
    EXPECT_EQ(r.status, 0);
    // A single "readyok" must stand for the whole input. The entry with a leading blank would add
    // a second one if the shell trimmed its lines, and "uci extra" would add an option list if
    // only the first word were compared.
    EXPECT_EQ(r.out, (std::vector<std::string>{banner, "Bitbase not loaded", "readyok"}));
}

TEST(UciProtocol, CrLfLineEndingsAreAccepted) {
    // Two of the lines look like "isready", yet one answer is expected. Only one carriage return
    // before the line feed is dropped, so the second line is left with a trailing one and matches
    // nothing.
    RunResult r = run_binary(CORVANE_ENGINE, {}, "isready\r\nisready\r\r\nquit\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (std::vector<std::string>{banner, "Bitbase not loaded", "readyok"}));
}

TEST(UciProtocol, OverlongLineIsReadAsSeveralLines) {
    // 65535 characters fill one read; the rest of the line is read as a line of its own.
    std::string input(65535, 'x');
    // The first 65535 characters match nothing, and "isready" behind them is then read as its own
    // line and answered. The second "isready" has 70000 blanks after it: its first read holds the
    // word and 65528 blanks, the next one 4472 blanks, and neither matches. Hence exactly one
    // "readyok"; dropping the rest of a long line would give none.
    input += "isready\nisready" + std::string(70000, ' ') + "\n";
    RunResult r = run_binary(CORVANE_ENGINE, {}, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (std::vector<std::string>{banner, "Bitbase not loaded", "readyok"}));
}

TEST(UciProtocol, SetoptionIsVisibleThroughUci) {
    auto options = uci_after({
        "setoption name hash value 64",             // names match ignoring case
        "setoption name Ponder",                    // no value part: ignored
        "setoption name MultiPV  value 3",          // two blanks: the name keeps one, matches nothing
        "setoption name Search Depth value 999",    // out of range: stored and announced as given
        "setoption name Contempt Factor value -99999",
        "setoption name BookFile value my book.bin ",  // trailing blank kept
        "setoption value 5 name Search Time",       // value before name: ignored
        "setoption name OwnBook value TRUE",
        "setoption name UCI_Elo value 99999",       // also stored as given; read clamped
        "setoption name move overhead value 250",
        "setoption name Clear Hash",                // a button: pressed, never shown with a value
        "setoption name Clear Hash value now",
    });
    // ASSERT, not EXPECT: the fixed indexes below reach 48 and would read past the end of a
    // shorter list.
    ASSERT_EQ(options.size(), option_lines.size() + extra_option_lines.size());
    // The value after "default" in the answer is the current one, so Hash shows 64 in place of 16,
    // under the engine's own spelling of the name.
    EXPECT_EQ(options[0], "option name Hash type spin default 64 min 4 max 1024");
    EXPECT_EQ(options[1], "option name Search Time type spin default 0 min 0 max 3600");
    EXPECT_EQ(options[2], "option name Search Depth type spin default 999 min 0 max 20");
    EXPECT_EQ(options[3], "option name Ponder type check default false");
    EXPECT_EQ(options[4], "option name OwnBook type check default TRUE");
    EXPECT_EQ(options[5], "option name BookFile type string default my book.bin ");
    EXPECT_EQ(options[6], "option name MultiPV type spin default 1 min 1 max 10");
    EXPECT_EQ(options[48], "option name Contempt Factor type spin default -99999 min -1000 max 1000");
    // Options behind the first 49 are looked up by their text, so further additions there need no
    // new index here.
    EXPECT_NE(std::find(options.begin(), options.end(), "option name UCI_Elo type spin default 99999 min 1350 max 2200"),
              options.end());
    auto shown = [&](const std::string& l) { return std::find(options.begin(), options.end(), l) != options.end(); };
    EXPECT_TRUE(shown("option name Move Overhead type spin default 250 min 0 max 5000"));
    // Pressing the button, with or without a value, must leave its line unchanged.
    EXPECT_TRUE(shown("option name Clear Hash type button"));
}

TEST(UciProtocol, HashBelowFourAfterInitialisationIsStoredOnly) {
    // "isready" comes first so that the settings arrive after initialisation. 2 lies below the
    // announced minimum of 4 and "abc" is no number; the engine has to live through both, which
    // the status check in uci_after confirms. The last 2 is what gets listed.
    auto options = uci_after({"isready", "setoption name Hash value 2", "setoption name Hash value abc",
                              "setoption name Hash value 2"});
    ASSERT_EQ(options.size(), option_lines.size() + extra_option_lines.size());
    EXPECT_EQ(options[0], "option name Hash type spin default 2 min 4 max 1024");
}

TEST(UciProtocol, FirstCommandIsreadyInitialisesAndAnswers) {
    EngineProcess e;
    e.line("isready");
    auto lines = e.read_until("readyok");
    ASSERT_FALSE(lines.empty());
    // The banner is in front because this first read also returns what the engine printed at
    // start-up.
    EXPECT_EQ(lines.front(), banner);
    // The input must be closed before waiting: no "quit" was sent, so its end is what lets the
    // engine exit.
    e.close_input();
    EXPECT_EQ(e.wait_exit(), 0);
}

TEST(UciProtocol, ListedValuesShowControlCharactersAsQuestionMarks) {
    // Bytes 0x01, ESC, DEL and a tab: none may reach the GUI's screen; 0xff 0xfe are no controls.
    const std::string stored = "\xff\xfe\x01\x1b[2J\x7f\tx";
    auto options = uci_after({"setoption name BookFile value " + stored});
    ASSERT_EQ(options.size(), option_lines.size() + extra_option_lines.size());
    EXPECT_EQ(options[5], "option name BookFile type string default \xff\xfe??[2J??x");
}

TEST(UciProtocol, ControlCharactersInAValueAreStoredAsGiven) {
    // The book's file name holds a control byte: the book is found only if the name is kept.
    shell_tables_init();
    Board board;
    // The test needs the start position's key for its book entry. The engine is a separate process
    // and shares nothing with this board but the file.
    board_from_fen(&board, STARTPOS_FEN);
    // The hex escape ends at n, which is no hex digit. A name going on with a letter from a to f
    // would be swallowed into the escape.
    std::string path = book_test_path("ctl\x01name");
    write_book(path, {{board.key, book_code("a2a3"), 1}});
    EngineProcess engine;
    engine.line("setoption name BookFile value " + path);
    engine.line("position startpos");
    engine.line("go depth 5");
    auto lines = engine.read_until("bestmove");
    // The file must last until the move has been read, as the engine may open it as late as the
    // search. It is removed ahead of the ASSERT, which leaves the test on failure and would
    // otherwise leave the file behind.
    unlink(path.c_str());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove a2a3");
}

// A GUI may offer more "Hash" than the machine has: the engine keeps running with what fits.
TEST(UciProtocol, HashThatCannotBeAllocatedFallsBackToWhatFits) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
    // 300 MB of address space: the engine and a 16 MB table take about 25 MB.
    const unsigned long long limit = 300ull << 20;
    // The requested size is fixed at 1024 in the pattern, so a message naming another request does
    // not count as a fallback.
    const std::regex fallback("info string Hash: 1024 MB could not be allocated, using ([0-9]+) MB");
    // Sends the command (then isready); the megabytes of an info string's fallback, or 0.
    auto held_after = [&](EngineProcess& engine, const std::string& command) {
        engine.line(command);
        // A setoption has no closing line of its own to read up to, so "isready" follows it. After
        // "isready" itself a second one would leave an unread "readyok", and the next read would
        // stop there too early.
        if (command != "isready") engine.line("isready");
        auto lines = engine.read_until("readyok");
        EXPECT_FALSE(lines.empty()) << "no readyok after " << command;
        std::smatch m;
        for (const std::string& l : lines)
            if (std::regex_match(l, m, fallback)) return std::stoi(m[1]);
        return 0;
    };
    auto searches = [](EngineProcess& engine) {
        engine.line("position startpos moves e2e4");
        engine.line("go depth 8");
        auto lines = engine.read_until("bestmove");
        // A bestmove alone could come from a search cut short; the info line shows that depth 8
        // was reached with the table now held.
        return !lines.empty() && any_starts_with(lines, "info multipv 1 depth 8 ");
    };
    {
        SCOPED_TRACE("after the first-time initialisation");
        EngineProcess engine(CORVANE_ENGINE, {}, limit);
        // 0 means that no fallback was reported.
        EXPECT_EQ(held_after(engine, "isready"), 0) << "the default table must fit";
        int held = held_after(engine, "setoption name Hash value 1024");
        EXPECT_GE(held, 4);
        // With 300 MB of address space neither 1024 nor 512 can be had, so the halving ends at 256
        // or below.
        EXPECT_LT(held, 1024);
        // Halving 1024 gives powers of two only, and these have a single bit set: 256 & 255 is 0,
        // while 300 & 299 is 296.
        EXPECT_EQ(held & (held - 1), 0) << held << " MB is no halving of 1024";
        EXPECT_TRUE(searches(engine));
        // Asked again: the table held is the largest that fits, so it stays.
        EXPECT_EQ(held_after(engine, "setoption name Hash value 1024"), held);
        // Going down to a size that fits must work after a fallback too, and without a message.
        EXPECT_EQ(held_after(engine, "setoption name Hash value 64"), 0);
        EXPECT_TRUE(searches(engine));
        engine.line("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
        EXPECT_EQ(engine.stderr_text(), "");
    }
    {
        SCOPED_TRACE("at the first-time initialisation");
        EngineProcess engine(CORVANE_ENGINE, {}, limit);
        engine.line("setoption name Hash value 5000");  // read as its maximum, 1024
        // The table is first allocated at this "isready", not at the setoption. A result above 0
        // also shows that 5000 was cut to 1024, since the pattern accepts no other request.
        int held = held_after(engine, "isready");
        EXPECT_GE(held, 4);
        EXPECT_LT(held, 1024);
        EXPECT_TRUE(searches(engine));
        engine.line("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
#endif
}
