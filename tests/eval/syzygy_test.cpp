// The tablebase prober in the engine's process: its values against the fathom prober's, and
// every byte of a table damaged in turn (with the checksum bypassed), which must never make
// it read outside the file or give a value out of range.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/board_test_util.h"
#include "eval/syzygy.h"
#include "eval/syzygy_internal.h"

namespace {

const std::string TABLES = std::string(CORVANE_TEST_DATA) + "/syzygy";

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Loaded {
    Loaded() { syzygy_set_path(TABLES.c_str()); }
    ~Loaded() { syzygy_set_path(""); }
};

}  // namespace

// WDL with the fifty-move rule at the position's clock and DTZ, as `fathom` reports them:
// both colours of a table, the symmetric table with black to move, pawns that promote,
// clocks that turn a win cursed and a loss blessed.
TEST(Syzygy, RootValuesMatchTheReferenceProber) {
    board_test_tables();
    Loaded loaded;
    ASSERT_EQ(syzygy_largest, 4);
    struct Case {
        const char* fen;
        int wdl, dtz;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", 2, 29},
        {"8/8/8/4k3/8/8/8/KR6 b - - 0 1", -2, -30},
        {"K7/8/8/8/8/8/8/k6r w - - 0 1", -2, -20},
        {"8/8/8/4k3/8/8/8/KR6 w - - 80 1", 1, 29},
        {"8/8/8/4k3/8/8/8/KR6 b - - 75 1", -1, -30},
        {"4k3/8/8/8/8/8/r7/R3K3 w - - 0 1", 2, 1},
        {"r3k3/8/8/8/8/8/8/4K2R b - - 0 1", 2, 3},
        {"8/8/8/8/8/8/k1K5/1r3R2 w - - 0 1", 2, 1},
        {"8/8/8/2k5/8/8/1K2R3/5r2 b - - 0 1", 0, 0},
        {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", 0, 0},
        {"8/4P3/8/8/8/k7/8/K7 w - - 0 1", 2, 1},
        {"8/8/8/8/8/8/6p1/4K2k w - - 0 1", -2, -2},
        {"8/8/1k6/8/8/8/P7/K7 w - - 0 1", 0, 0},
    };
    auto root = std::make_unique<SyzygyRoot>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Board board = board_at(c.fen);
        ASSERT_TRUE(syzygy_probe_root(&board, root.get()));
        EXPECT_EQ(root->wdl, c.wdl);
        EXPECT_EQ(root->dtz, c.dtz);
        int dtz = 0;
        ASSERT_TRUE(syzygy_probe_dtz(&board, &dtz));
        EXPECT_EQ(dtz < 0 ? -1 : (dtz > 0 ? 1 : 0), c.dtz < 0 ? -1 : (c.dtz > 0 ? 1 : 0));
        // A won position has a winning move, and only a won one.
        bool winning_move = false;
        for (int i = 0; i < root->count; i++) winning_move |= root->move_dtz[i] > 0;
        EXPECT_EQ(winning_move, c.dtz > 0);
        if (board.fifty == 0) {
            EXPECT_EQ(syzygy_probe_wdl(&board), c.wdl);
        }
    }
    // More men than the tables hold, or castling rights: no answer.
    Board five = board_at("8/8/3k4/8/2R5/4P3/3K4/6r1 w - - 0 1");
    EXPECT_EQ(syzygy_probe_wdl(&five), SYZYGY_FAILED);
    Board castling = board_at("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_EQ(syzygy_probe_wdl(&castling), SYZYGY_FAILED);
}

// Every byte of a WDL table with pawns and of a DTZ table with value maps changed in turn,
// and the files cut at every length a table can have: the header is refused, or every probe
// answers within range or "cannot read". Under the sanitizer build a read outside the copy
// (which has exactly the file's size) would end the test.
TEST(Syzygy, DamagedBytesAndCutsNeverReadOutsideTheFile) {
    struct File {
        const char* name;
        bool dtz;
    } files[] = {{"KPvK.rtbw", false}, {"KRvKR.rtbz", true}};
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> original = slurp(TABLES + "/" + f.name);
        ASSERT_GT(original.size(), 1000u);
        const std::string stem = std::string(f.name).substr(0, std::string(f.name).find('.'));
        auto table = std::make_unique<TbTable>();
        tb_table_describe(table.get(), stem.c_str());
        TbFile* file = f.dtz ? &table->dtz : &table->wdl;
        // Positions of the table: kings and the rest on squares from a fixed sequence.
        std::vector<TbPosition> positions;
        for (int i = 0; i < 300; i++) {
            TbPosition p;
            tb_position_clear(&p);
            const int a = (i * 37) % 64, b = (i * 11 + 27) % 64, c = 8 + (i * 13) % 48, d = (i * 23 + 5) % 64;
            if (a == b || a == c || b == c || d == a || d == b || d == c) continue;
            tb_position_put(&p, a, TB_KING);
            tb_position_put(&p, b, TB_KING | TB_BLACK);
            if (stem == "KPvK") {
                tb_position_put(&p, c, TB_PAWN);
            } else {
                tb_position_put(&p, c, TB_ROOK);
                tb_position_put(&p, d, TB_ROOK | TB_BLACK);
            }
            p.turn = uint8_t(i & 1);
            positions.push_back(p);
        }
        int parsed = 0, probes = 0;
        auto attempt = [&](const std::vector<uint8_t>& bytes) {
            file->data = bytes.data();
            file->size = bytes.size();
            file->damaged.store(false);
            if (!tb_file_parse(table.get(), file, f.dtz)) return;
            parsed++;
            for (const TbPosition& p : positions) {
                for (const int wdl : {-2, -1, 1, 2}) {
                    TbProbe state = TB_OK;
                    const int v = tb_table_value(table.get(), &p, tb_material(&p), f.dtz, wdl, &state);
                    probes++;
                    if (state == TB_FAIL) continue;
                    if (f.dtz) {
                        if (state == TB_OK) {
                            ASSERT_GE(v, 1);
                            ASSERT_LE(v, 2 * 65536 + 1);
                        }
                    } else {
                        ASSERT_GE(v, -2);
                        ASSERT_LE(v, 2);
                    }
                    if (!f.dtz) break;
                }
            }
        };
        attempt(original);
        ASSERT_EQ(parsed, 1) << "the intact file must parse";
        for (size_t at = 4; at < original.size(); at++) {
            for (const uint8_t flip : {uint8_t(0x01), uint8_t(0xFF)}) {
                std::vector<uint8_t> bytes = original;
                bytes[at] ^= flip;
                attempt(bytes);
            }
        }
        for (size_t length = 16; length < original.size(); length += 64)
            attempt(std::vector<uint8_t>(original.begin(), original.begin() + long(length)));
        EXPECT_GT(parsed, 100) << "few damaged files got past the header checks: the probes went untested";
        EXPECT_GT(probes, 10000);
        file->data = nullptr;
        file->size = 0;
    }
}
