// The options a tuner (SPSA) may move, as tools/spsa-options.txt lists them: each line must
// describe the engine's own option, and each option must take its extreme values when set
// before the first "isready", where the engine reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

struct SpsaLine {
    std::string name, type;
    int value, min, max;
    double step, rate;
};

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<SpsaLine> spsa_lines() {
    std::ifstream file(std::string(CORVANE_TEST_DATA) + "/../../tools/spsa-options.txt");
    EXPECT_TRUE(file.good()) << "tools/spsa-options.txt missing";
    std::vector<SpsaLine> lines;
    std::string text;
    while (std::getline(file, text)) {
        std::vector<std::string> fields;
        std::stringstream in(text);
        for (std::string f; std::getline(in, f, ',');) fields.push_back(trimmed(f));
        if (fields.size() != 7) {
            ADD_FAILURE() << "not 7 fields: " << text;
            continue;
        }
        lines.push_back({fields[0], fields[1], std::stoi(fields[2]), std::stoi(fields[3]), std::stoi(fields[4]),
                         std::stod(fields[5]), std::stod(fields[6])});
    }
    return lines;
}

struct Spin {
    int value, min, max;
};

// The spin options the engine announces after "uci".
std::map<std::string, Spin> announced_spins() {
    RunResult run = run_binary(CORVANE_ENGINE, {}, "uci\nquit\n");
    static const std::regex spin("option name (.+) type spin default (-?[0-9]+) min (-?[0-9]+) max (-?[0-9]+)");
    std::map<std::string, Spin> spins;
    for (const std::string& line : run.out) {
        std::smatch m;
        if (std::regex_match(line, m, spin))
            spins[m[1]] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    }
    return spins;
}

// Positions that reach every evaluation term (and a side with queen and knight and no rooks
// on the board, the only case of "Queen Knight combo").
const char* const positions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/4q3/8/8/2N5/5PPP/3Q2K1 w - - 0 1",
};

struct Searched {
    long long nodes = 0;   // the last reported node count of each search, summed
    int bestmoves = 0;
    bool sane = true;      // every score a centipawn value within the evaluation's limit, or a mate
};

// A fresh engine given the settings before its first "isready", then a fixed search of each position.
Searched search_with(const std::vector<std::pair<std::string, int>>& settings) {
    EngineProcess engine;
    engine.line("uci");
    engine.read_until("uciok");
    for (const auto& [name, value] : settings)
        engine.line("setoption name " + name + " value " + std::to_string(value));
    engine.line("setoption name OwnBook value false");
    engine.line("isready");
    engine.read_until("readyok");
    Searched result;
    static const std::regex nodes(" nodes ([0-9]+)");
    static const std::regex score(" score (cp|mate) (-?[0-9]+)");
    for (const char* fen : positions) {
        engine.line("ucinewgame");
        engine.line(std::string("position fen ") + fen);
        engine.line("go depth 5");
        long long last = 0;
        for (const std::string& line : engine.read_until("bestmove", 60000)) {
            std::smatch m;
            if (std::regex_search(line, m, nodes)) last = std::stoll(m[1]);
            if (std::regex_search(line, m, score) && m[1] == "cp" && std::abs(std::stoi(m[2])) > 29744) result.sane = false;
            if (starts_with(line, "bestmove ")) {
                result.bestmoves++;
                if (line.size() < 13 || line.compare(9, 4, "0000") == 0) result.sane = false;
            }
        }
        result.nodes += last;
    }
    engine.line("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(engine.stderr_text(), "");
    return result;
}

}  // namespace

// Each line in OpenBench's SPSA input form (name, int, value, min, max, step, learning rate)
// names a spin option of the engine with its default and range.
TEST(SpsaOptions, EveryLineDescribesAnAnnouncedSpin) {
    std::map<std::string, Spin> spins = announced_spins();
    std::vector<SpsaLine> lines = spsa_lines();
    ASSERT_GE(lines.size(), 25u);
    std::map<std::string, int> seen;
    for (const SpsaLine& l : lines) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(seen[l.name]++, 0) << "listed twice";
        ASSERT_EQ(spins.count(l.name), 1u) << "not a spin option of the engine";
        EXPECT_EQ(l.type, "int");
        EXPECT_EQ(l.value, spins[l.name].value);
        EXPECT_EQ(l.min, spins[l.name].min);
        EXPECT_EQ(l.max, spins[l.name].max);
        EXPECT_GT(l.step, 0.0);
        EXPECT_LE(l.step, (l.max - l.min) / 2.0);
        EXPECT_GT(l.rate, 0.0);
        EXPECT_LT(l.rate, 1.0);
    }
}

// Set before the first "isready", each tunable takes its minimum and its maximum: the engine
// searches sanely with either, and at least one of them changes the search (the value is read,
// not left at its default). "Futility Margin" acts only where futility pruning reaches depth 4.
TEST(SpsaOptions, ExtremesTakeEffectWhenSetBeforeTheFirstIsready) {
    const Searched defaults = search_with({});
    ASSERT_EQ(defaults.bestmoves, 4);
    const Searched deeper_futility = search_with({{"Futility Pruning Depth", 4}});
    for (const SpsaLine& l : spsa_lines()) {
        SCOPED_TRACE(l.name);
        std::vector<std::pair<std::string, int>> base;
        const Searched* reference = &defaults;
        if (l.name == "Futility Margin") {
            base.push_back({"Futility Pruning Depth", 4});
            reference = &deeper_futility;
        }
        bool changed = false;
        for (int value : {l.min, l.max}) {
            std::vector<std::pair<std::string, int>> settings = base;
            settings.push_back({l.name, value});
            Searched s = search_with(settings);
            EXPECT_EQ(s.bestmoves, 4) << "at " << value;
            EXPECT_TRUE(s.sane) << "at " << value;
            changed = changed || s.nodes != reference->nodes;
        }
        EXPECT_TRUE(changed) << "neither extreme changed the search";
    }
}
