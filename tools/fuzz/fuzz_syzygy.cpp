// Table files: any bytes read as a table (the first byte picks which, the rest is the file)
// are refused by the header check or answer every probe within range or "cannot read";
// the sanitizers catch any read outside the bytes given.
#include <cstring>
#include <memory>
#include <vector>

#include "eval/syzygy_internal.h"
#include "fuzz_support.h"

namespace {

struct Kind {
    const char* name;
    bool dtz;
};
constexpr Kind kinds[] = {{"KPvK", false}, {"KPvK", true}, {"KRvKR", false}, {"KRvKR", true},
                          {"KQvK", false}, {"KRvK", false}, {"KRPvKR", false}, {"KBNvKN", true}};

// Positions of a table's men on squares from a fixed sequence, both sides to move.
std::vector<TbPosition> positions_of(const char* name) {
    std::vector<TbPosition> out;
    for (int i = 0; i < 64; i++) {
        TbPosition p;
        tb_position_clear(&p);
        int side = 0, n = 0;
        bool clash = false;
        for (const char* c = name; *c; c++, n++) {
            if (*c == 'v') {
                side = 1;
                continue;
            }
            const int type = int(strchr(" PNBRQK", *c) - " PNBRQK");
            int sq = (i * 29 + n * 17 + 3) % 64;
            if (type == TB_PAWN) sq = 8 + sq % 48;
            if (p.piece[sq] != 0) clash = true;
            else tb_position_put(&p, sq, uint8_t(type | (side ? TB_BLACK : 0)));
        }
        if (clash) continue;
        p.turn = uint8_t(i & 1);
        out.push_back(p);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Kind& kind = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
    // The file in a buffer of exactly its size, so that any overrun is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    auto table = std::make_unique<TbTable>();
    tb_table_describe(table.get(), kind.name);
    TbFile* file = kind.dtz ? &table->dtz : &table->wdl;
    file->data = bytes.data();
    file->size = bytes.size();
    if (bytes.empty() || !tb_file_parse(table.get(), file, kind.dtz)) return 0;
    for (const TbPosition& p : positions_of(kind.name)) {
        for (const int wdl : {-2, -1, 1, 2}) {
            TbProbe state = TB_OK;
            const int v = tb_table_value(table.get(), &p, tb_material(&p), kind.dtz, wdl, &state);
            if (state == TB_OK && (kind.dtz ? (v < 1 || v > 2 * 65536 + 1) : (v < -2 || v > 2))) __builtin_trap();
            if (!kind.dtz) break;
        }
    }
    file->data = nullptr;
    file->size = 0;
    return 0;
}
