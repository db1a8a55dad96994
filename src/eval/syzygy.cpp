// Syzygy tablebases through Fathom, bound at run time. Every call into the library runs
// guarded: a damaged table that passes the header checks faults inside the library, and
// that fault switches the tables off instead of ending the engine.
#include "eval/syzygy.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "base/base.h"

int syzygy_largest = 0;

namespace {

// Fathom's interface, as its header declares it (bool is C's _Bool).
using InitFunction = bool (*)(const char* path);
using FreeFunction = void (*)();
using WdlFunction = unsigned (*)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens,
                                 uint64_t rooks, uint64_t bishops, uint64_t knights, uint64_t pawns,
                                 unsigned ep, bool white_to_move);
using RootFunction = unsigned (*)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens,
                                  uint64_t rooks, uint64_t bishops, uint64_t knights, uint64_t pawns,
                                  unsigned rule50, unsigned ep, bool white_to_move, unsigned* results);

constexpr unsigned FATHOM_FAILED = 0xFFFFFFFFu;
constexpr int FATHOM_MAX_MOVES = 193;
inline unsigned fathom_wdl(unsigned r) { return r & 0xFu; }
inline unsigned fathom_to(unsigned r) { return (r >> 4) & 0x3Fu; }
inline unsigned fathom_from(unsigned r) { return (r >> 10) & 0x3Fu; }
inline unsigned fathom_promotes(unsigned r) { return (r >> 16) & 0x7u; }  // 1 queen .. 4 knight
inline unsigned fathom_dtz(unsigned r) { return r >> 20; }

struct Fathom {
    bool bound;
    InitFunction init;
    FreeFunction release;
    WdlFunction wdl;
    RootFunction root;
    const unsigned* largest;
};
Fathom fathom{};

// Library loaded once; false (with the message written) when it cannot be.
bool fathom_bind() {
    if (fathom.bound) return true;
    void* library = platform_library_open("libfathom.so.1");
    if (library == nullptr) {
        send_line("info string Syzygy: libfathom.so.1 not found, no tables");
        return false;
    }
    fathom.init = reinterpret_cast<InitFunction>(platform_library_symbol(library, "tb_init"));
    fathom.release = reinterpret_cast<FreeFunction>(platform_library_symbol(library, "tb_free"));
    fathom.wdl = reinterpret_cast<WdlFunction>(platform_library_symbol(library, "tb_probe_wdl_impl"));
    fathom.root = reinterpret_cast<RootFunction>(platform_library_symbol(library, "tb_probe_root_impl"));
    fathom.largest = static_cast<const unsigned*>(platform_library_symbol(library, "TB_LARGEST"));
    if (!fathom.init || !fathom.wdl || !fathom.root || !fathom.largest) {
        send_line("info string Syzygy: libfathom.so.1 lacks the probing functions, no tables");
        return false;
    }
    fathom.bound = true;
    return true;
}

// ---- the tables present in a folder list, counted before the library is asked ----

constexpr int NAME_SIZE = 16;    // "KQRBNvKQRBN" and its end
constexpr int NAMES_MAX = 4096;  // more than the 7-men set's material signatures
struct TableCensus {
    char names[NAMES_MAX][NAME_SIZE];
    int count;
    const char* folder;
    char blocking[4200];  // a table name that is no regular file (a pipe, a device), or ""
};
TableCensus census;

// A table name: K, up to six more men, 'v', K ...; at most 7 men in all.
bool table_name_valid(const char* name, size_t length) {
    if (length < 4 || length >= NAME_SIZE || name[0] != 'K') return false;
    int men = 0, separators = 0;
    for (size_t i = 0; i < length; i++) {
        const char c = name[i];
        if (c == 'v') {
            separators++;
            if (i + 1 >= length || name[i + 1] != 'K') return false;
        } else if (strchr("KQRBNP", c) != nullptr) {
            men++;
        } else {
            return false;
        }
    }
    return separators == 1 && men <= 7;
}

// Size and first bytes of a WDL file: what the library checks before it maps one.
bool wdl_file_plausible(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    unsigned char magic[4] = {0, 0, 0, 0};
    const bool read = fread(magic, 1, 4, f) == 4;
    const bool sized = fseek(f, 0, SEEK_END) == 0;
    const long size = sized ? ftell(f) : -1;
    fclose(f);
    return read && size > 0 && size % 64 == 16 && magic[0] == 0x71 && magic[1] == 0xE8 &&
           magic[2] == 0x23 && magic[3] == 0x5D;
}

void census_add(const char* entry, void*) {
    const size_t length = strlen(entry);
    if (length < 6) return;
    const bool wdl = strcmp(entry + length - 5, ".rtbw") == 0;
    if (!wdl && strcmp(entry + length - 5, ".rtbz") != 0) return;
    const size_t stem = length - 5;
    if (!table_name_valid(entry, stem)) return;
    char path[4200];
    const int n = snprintf(path, sizeof path, "%s/%s", census.folder, entry);
    if (n <= 0 || n >= int(sizeof path)) return;
    // The library opens every table name it knows: one that would block the read (a
    // named pipe, a device) must keep the whole path from it.
    if (!platform_regular_file(path)) {
        if (census.blocking[0] == '\0') snprintf(census.blocking, sizeof census.blocking, "%s", path);
        return;
    }
    if (!wdl || !wdl_file_plausible(path)) return;
    char name[NAME_SIZE];
    memcpy(name, entry, stem);
    name[stem] = '\0';
    for (int i = 0; i < census.count; i++)
        if (strcmp(census.names[i], name) == 0) return;  // the same table in two folders
    if (census.count < NAMES_MAX) memcpy(census.names[census.count++], name, NAME_SIZE);
}

// Counts the distinct plausible WDL tables of every folder of the list.
int census_take(const char* path) {
    census.count = 0;
    census.blocking[0] = '\0';
    char folder[4096];
    const char* p = path;
    for (;;) {
        const char* end = strchr(p, ':');
        const size_t length = end ? size_t(end - p) : strlen(p);
        if (length > 0 && length < sizeof folder) {
            memcpy(folder, p, length);
            folder[length] = '\0';
            census.folder = folder;
            platform_directory_each(folder, census_add, nullptr);
        }
        if (end == nullptr) break;
        p = end + 1;
    }
    return census.count;
}

// ---- guarded calls ----

struct BoardBits {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};

BoardBits board_bits(const Board* board) {
    BoardBits bits{};
    bits.white = board->men[WHITE];
    bits.black = board->men[BLACK];
    uint64_t* by_type[6] = {&bits.pawns, &bits.knights, &bits.bishops, &bits.rooks, &bits.queens, &bits.kings};
    for (uint64_t rest = board->occupied; rest != 0; rest &= rest - 1) {
        const int index = bit_first(rest);
        const int type = piece_type6[board->squares[square_from_index[index]]];
        if (type >= 0) *by_type[type] |= uint64_t(1) << index;
    }
    bits.ep = board->ep_square ? unsigned(index_from_square[board->ep_square]) : 0;
    bits.white_to_move = board->turn == WHITE;
    return bits;
}

struct WdlCall {
    BoardBits bits;
    unsigned result;
};

struct RootCall {
    BoardBits bits;
    unsigned rule50;
    unsigned results[FATHOM_MAX_MOVES];
    unsigned result;
};
RootCall root_call;

bool fault_reported = false;

// A fault inside the library: the tables are damaged; the engine goes on without them.
void tables_fault() {
    syzygy_largest = 0;
    if (fault_reported) return;
    fault_reported = true;
    send_line("info string Syzygy: a table could not be read, tables switched off");
}

int wdl_from_fathom(unsigned wdl) { return int(wdl) - 2; }

const char* path_shown(const char* path, char* buffer, size_t size) {
    // A path too long to be one can still be named, but not at full length.
    if (strlen(path) <= 200) return path;
    snprintf(buffer, size, "%.200s...", path);
    return buffer;
}

}  // namespace

void syzygy_set_path(const char* path) {
#if defined(_WIN32)
    if (path[0] != '\0' && strcmp(path, "<empty>") != 0)
        send_line("info string Syzygy: not supported on this build");
    return;
#else
    const bool had_tables = syzygy_largest > 0;
    syzygy_largest = 0;
    fault_reported = false;
    if (path[0] == '\0' || strcmp(path, "<empty>") == 0) {
        if (had_tables) send_line("info string Syzygy: tables unloaded");
        return;
    }
    char shown[256];
    const int found = census_take(path);
    if (census.blocking[0] != '\0') {
        send_line("info string Syzygy: %s is no regular file, no tables loaded",
                  path_shown(census.blocking, shown, sizeof shown));
        return;
    }
    if (found == 0) {
        send_line("info string Syzygy: no tables found in %s", path_shown(path, shown, sizeof shown));
        return;
    }
    if (!fathom_bind()) return;
    struct InitCall {
        const char* path;
        bool ok;
    } call{path, false};
    const bool clean = platform_guarded_call(
        [](void* c) {
            InitCall* init = static_cast<InitCall*>(c);
            init->ok = fathom.init(init->path);
        },
        &call);
    const int largest = clean && call.ok ? int(*fathom.largest) : 0;
    if (largest <= 0) {
        send_line("info string Syzygy: no tables found in %s", path_shown(path, shown, sizeof shown));
        return;
    }
    syzygy_largest = largest;
    send_line("info string Syzygy: %d tables found, up to %d men", found, largest);
#endif
}

int syzygy_probe_wdl(const Board* board) {
    const int men = bit_count(board->occupied);
    if (men > syzygy_largest || board->castle_rights != 0 || board->fifty != 0) return SYZYGY_FAILED;
    WdlCall call{board_bits(board), FATHOM_FAILED};
    const bool clean = platform_guarded_call(
        [](void* c) {
            WdlCall* w = static_cast<WdlCall*>(c);
            const BoardBits& b = w->bits;
            w->result = fathom.wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                                   b.pawns, b.ep, b.white_to_move);
        },
        &call);
    if (!clean) {
        tables_fault();
        return SYZYGY_FAILED;
    }
    if (call.result == FATHOM_FAILED || call.result > 4) return SYZYGY_FAILED;
    return wdl_from_fathom(call.result);
}

bool syzygy_probe_root(const Board* board, SyzygyRoot* root) {
    const int men = bit_count(board->occupied);
    if (men > syzygy_largest || board->castle_rights != 0) return false;
    MoveList legal;
    generate_legal(&legal, board);
    if (legal.count == 0) return false;

    root_call.bits = board_bits(board);
    root_call.rule50 = unsigned(board->fifty);
    root_call.result = FATHOM_FAILED;
    const bool clean = platform_guarded_call(
        [](void*) {
            const BoardBits& b = root_call.bits;
            root_call.result = fathom.root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops,
                                           b.knights, b.pawns, root_call.rule50, b.ep, b.white_to_move,
                                           root_call.results);
        },
        nullptr);
    if (!clean) {
        tables_fault();
        return false;
    }
    if (root_call.result == FATHOM_FAILED) return false;

    root->wdl = wdl_from_fathom(fathom_wdl(root_call.result));
    const int dtz = int(fathom_dtz(root_call.result));
    root->dtz = root->wdl < 0 ? -dtz : (root->wdl > 0 ? dtz : 0);
    root->count = 0;
    for (int i = 0; i < legal.count; i++) {
        const Move m = legal.moves[i];
        const unsigned promotes =
            move_kind(m) == MOVE_PROMOTION ? 4u - unsigned((m >> 12) & 3) : 0u;  // knight 0 .. queen 3
        int found = -1;
        for (int k = 0; k < FATHOM_MAX_MOVES && root_call.results[k] != FATHOM_FAILED; k++) {
            const unsigned r = root_call.results[k];
            if (fathom_from(r) == unsigned(move_from(m)) && fathom_to(r) == unsigned(move_to(m)) &&
                fathom_promotes(r) == promotes) {
                found = k;
                break;
            }
        }
        if (found < 0) return false;  // the library saw other moves: trust neither
        const unsigned r = root_call.results[found];
        const int wdl = wdl_from_fathom(fathom_wdl(r));
        const int d = int(fathom_dtz(r));
        root->moves[root->count] = m;
        root->move_wdl[root->count] = int8_t(wdl);
        root->move_dtz[root->count] = int16_t(wdl < 0 ? -d : (wdl > 0 ? d : 0));
        root->count++;
    }
    return true;
}
