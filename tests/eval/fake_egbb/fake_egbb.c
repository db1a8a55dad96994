/* A stand-in for the endgame bitbase library, loaded by the engine under test
   through the platform's library search. Its answers are fixed by the position
   so that tests can predict them:
     first man a white rook            -> 1234 for white to move, -1234 for black
     first man a white knight          -> 0 (draw)
     first man a white queen           -> 99999 (unknown)
     first man a white bishop          -> 31000 (out of range, the engine must clamp)
     first man a black bishop          -> -40000 (out of range the other way)
     first man a white pawn, no second -> an echo of the arguments:
                                          1 + side + 2 * wking + 128 * bking
     first man a black pawn, second a   -> 1 + square1 + 64 * square2
       white knight
     anything else                     -> 99999
   Nothing answers until load_egbb has been called with an empty prefix.
   Built without probe_egbb (FAKE_EGBB_NO_PROBE) it is a library that lacks an export. */
#include <string.h>

static int loaded;

int load_egbb(const char* prefix) {
    loaded = prefix != 0 && strcmp(prefix, "") == 0;
    return 0;
}

#ifndef FAKE_EGBB_NO_PROBE
int probe_egbb(int side, int wking, int bking, int code1, int square1, int code2, int square2) {
    if (!loaded) return 99999;
    switch (code1) {
    case 3: return side == 0 ? 1234 : -1234;
    case 5: return 0;
    case 2: return 99999;
    case 4: return 31000;
    case 10: return -40000;
    case 6:
        if (code2 != 0 || square2 != 0) return 99999;
        return 1 + side + 2 * wking + 128 * bking;
    case 12:
        if (code2 != 5) return 99999;
        return 1 + square1 + 64 * square2;
    default: return 99999;
    }
}
#endif
