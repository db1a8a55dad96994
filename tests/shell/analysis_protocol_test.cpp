// What analysis GUIs switch on, seen through the engine binary: "UCI_ShowWDL" adds win/draw/loss
// figures to every scored line and changes nothing else, "UCI_AnalyseMode" takes no book move
// and never plays at a level; with both off the session is the one without them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "book/book_file.h"
#include "engine_process.h"

namespace {

using Lines = std::vector<std::string>;

const char* const MIDDLEGAME = "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";
// White mates with the rook on d8, which supplies the positive mate scores.
const char* const MATE_IN_TWO = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
// Black's only move is Ka7, answered by Qb7 mate. UCI scores are from the mover's side, so this
// one gives negative mates.
const char* const MATED = "position fen k7/8/2K5/8/8/8/8/1Q6 b - - 0 1";

// The clock-free output of a fresh engine given these lines after "uci", each search waited
// for to its bestmove, as a GUI does.
Lines session(const Lines& input) {
    // Each call starts its own process, so nothing an earlier session searched or set can alter
    // the lines being compared.
    EngineProcess e;
    Lines out;
    auto add = [&out](const Lines& lines) { out.insert(out.end(), lines.begin(), lines.end()); };
    e.line("uci");
    add(e.read_until("uciok"));
    // This goes out before the caller's lines, so a test that wants the book can turn it on again
    // in its input.
    e.line("setoption name OwnBook value false");
    for (const std::string& l : input) {
        e.line(l);
        // Only a line starting with "go " is waited for; a bare "go" would be sent without reading
        // up to its bestmove.
        if (l.rfind("go ", 0) == 0) {
            const Lines lines = e.read_until("bestmove", 30000);
            // This has to be EXPECT: the ASSERT macros return without a value, which does not
            // compile in a function that returns Lines.
            EXPECT_FALSE(lines.empty()) << "no bestmove after " << l;
            add(lines);
        }
    }
    e.line("quit");
    // Reading on after "quit" brings output printed after the last bestmove into the comparison
    // too.
    add(e.read_all());
    EXPECT_EQ(e.wait_exit(), 0);
    return clock_free_lines(out, {""});
}

// Limits are depths or nodes, not time, so that two runs can print the same lines. The set covers
// one line, three lines and mates for either side.
const Lines searches = {
    MIDDLEGAME, "go depth 9",
    "setoption name MultiPV value 3", "go nodes 30000",
    "setoption name MultiPV value 1", MATE_IN_TWO, "go depth 6",
    MATED, "go depth 4",
};

// Options must reach the engine before the searches they should affect, hence front first. Nested
// calls keep that order.
Lines with_first(const Lines& front, const Lines& rest) {
    Lines all = front;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

TEST(AnalysisProtocol, BothOptionsOffLeaveTheSessionAsItWas) {
    const Lines unset = session(searches);
    const Lines off = session(with_first({"setoption name UCI_ShowWDL value false",
                                          "setoption name UCI_AnalyseMode value false"}, searches));
    // Two nearly empty sessions would also be equal, so this makes sure there was output to
    // compare.
    ASSERT_GT(unset.size(), 20u);
    EXPECT_EQ(off, unset);
}

TEST(AnalysisProtocol, ShowWdlAddsFiguresToEveryScoredLineAndNothingElse) {
    const Lines plain = session(searches);
    const Lines shown = session(with_first({"setoption name UCI_ShowWDL value true"}, searches));
    // The loop pairs lines by index, so a differing count has to stop the test here.
    ASSERT_EQ(shown.size(), plain.size());
    // The whole line must match, which fixes the place of the figures: after the score and its
    // optional bound, before "nodes". Groups 4, 5 and 6 are win, draw and loss.
    const std::regex scored(R"(.* score (cp|mate) (-?\d+)( lowerbound| upperbound)? wdl (\d+) (\d+) (\d+) nodes .*)");
    // The leading space belongs to the match, so " mate 1 wdl 1000 0 0 nodes" becomes " mate 1
    // nodes", spaced as in the plain line.
    const std::regex wdl_words(R"( wdl \d+ \d+ \d+)");
    int scored_lines = 0, mate_wins = 0, mate_losses = 0;
    for (size_t i = 0; i < shown.size(); i++) {
        SCOPED_TRACE(shown[i]);
        EXPECT_EQ(std::regex_replace(shown[i], wdl_words, ""), plain[i]);
        if (shown[i].find(" score ") == std::string::npos) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(shown[i], m, scored));
        scored_lines++;
        const int w = std::stoi(m[4]), d = std::stoi(m[5]), l = std::stoi(m[6]);
        EXPECT_EQ(w + d + l, 1000);
        if (m[1] == "mate") {
            // The sign gives the winner: mate -1 must show 0 0 1000. The draw figure needs no
            // check of its own, since the sum of 1000 leaves it 0.
            const bool winning = std::stoi(m[2]) > 0;
            EXPECT_EQ(w, winning ? 1000 : 0);
            EXPECT_EQ(l, winning ? 0 : 1000);
            (winning ? mate_wins : mate_losses)++;
        }
    }
    // These counts prove that the checks inside the loop ran, for ordinary scores and for mates on
    // both sides.
    EXPECT_GT(scored_lines, 15);
    EXPECT_GT(mate_wins, 0);
    EXPECT_GT(mate_losses, 0);
}

TEST(AnalysisProtocol, AnalyseModeTakesNoBookMove) {
    const std::string path = book_test_path("analysis_protocol");
    // The book holds a2a3 alone, so that bestmove serves as the sign that the book was used.
    write_book(path, {{0x463b96181691fc9cULL, book_code("a2a3"), 1}});
    const Lines book_options = {"setoption name OwnBook value true", "setoption name BookFile value " + path};
    const Lines go = {"position startpos", "go depth 6"};
    const Lines playing = session(with_first(book_options, go));
    const Lines analysing = session(with_first(with_first(book_options, {"setoption name UCI_AnalyseMode value true"}), go));
    // Both engines have exited by now, so neither still needs the book file.
    unlink(path.c_str());
    EXPECT_TRUE(any_starts_with(playing, "bestmove a2a3")) << "the book move is played in a game";
    EXPECT_FALSE(any_starts_with(analysing, "bestmove a2a3"));
    EXPECT_TRUE(any_starts_with(analysing, "info multipv 1 depth 6 ")) << "analysis searches the position";
}

TEST(AnalysisProtocol, AnalyseModeSearchesAtFullStrength) {
    const Lines level = {"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1350"};
    const Lines go = {MIDDLEGAME, "go depth 8"};
    const Lines playing = session(with_first(level, go));
    const Lines analysing = session(with_first(with_first(level, {"setoption name UCI_AnalyseMode value true"}), go));
    // No input here sets MultiPV, so a second line shows the level at work.
    EXPECT_TRUE(any_starts_with(playing, "info multipv 2")) << "a level weighs several lines";
    EXPECT_FALSE(any_starts_with(analysing, "info multipv 2"));
    EXPECT_TRUE(any_starts_with(analysing, "info multipv 1 depth 8 ")) << "no node budget cuts it short";
    // Full strength: the same lines as an engine without a level.
    EXPECT_EQ(analysing, session(with_first({"setoption name UCI_AnalyseMode value true"}, go)));
}

}  // namespace
