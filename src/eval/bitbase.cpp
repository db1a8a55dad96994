// Endgame bitbases: an outside library, bound at start-up when it can be found,
// that answers positions with few men.
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "base/base.h"

bool bitbase_loaded = false;

namespace {

using LoadFunction = int (*)(const char* prefix);
using ProbeFunction = int (*)(int side, int white_king, int black_king, int code1, int square1,
                              int code2, int square2);
ProbeFunction probe_function = nullptr;

// The file name the library carries on this platform and word size.
const char* bitbase_library_name() {
#if defined(_WIN32)
    return "egbbdll.dll";
#else
    return sizeof(void*) == 8 ? "egbbso64.so" : "egbbso.so";
#endif
}

// The library's man codes: queen 2, rook 3, bishop 4, knight 5, pawn 6; black adds 6.
inline int bitbase_code(int piece) {
    const int type = piece_type6[piece];
    return 6 - type + ((piece & BLACK_BIT) ? 6 : 0);
}

}  // namespace

void bitbase_load(const char* prefix) {
    char path[1024];
    const int length = snprintf(path, sizeof path, "%s%s", prefix, bitbase_library_name());
    void* library = nullptr;
    LoadFunction load = nullptr;
    ProbeFunction probe = nullptr;
    if (length > 0 && length < int(sizeof path)) library = platform_library_open(path);
    if (library) {
        load = reinterpret_cast<LoadFunction>(platform_library_symbol(library, "load_egbb"));
        probe = reinterpret_cast<ProbeFunction>(platform_library_symbol(library, "probe_egbb"));
    }
    if (!load || !probe) {
        send_line("Bitbase not loaded");
        return;
    }
    load(prefix);
    probe_function = probe;
    bitbase_loaded = true;
    send_line("Bitbase loaded");
}

int bitbase_probe(const Board* b) {
    if (!probe_function) return BITBASE_UNKNOWN;
    int kings[2] = {0, 0};
    int codes[2] = {0, 0};
    int squares[2] = {0, 0};
    int men = 0;
    for (int index = 0; index < 64; index++) {
        const int piece = b->squares[square_from_index[index]];
        if (piece == EMPTY) continue;
        if (piece & KING_BIT) {
            kings[(piece & BLACK_BIT) ? 1 : 0] = index;
            continue;
        }
        // More men than the probe has slots for: the library cannot be asked.
        if (men == 2) return BITBASE_UNKNOWN;
        codes[men] = bitbase_code(piece);
        squares[men] = index;
        men++;
    }
    int result = probe_function(b->turn, kings[0], kings[1], codes[0], squares[0], codes[1], squares[1]);
    if (result == BITBASE_UNKNOWN || result == 0) return result;
    // Keep the library's scale from posing as a mate or overflowing 16-bit score fields.
    if (result > EVAL_LIMIT) result = EVAL_LIMIT;
    if (result < -EVAL_LIMIT) result = -EVAL_LIMIT;
    return result;
}
