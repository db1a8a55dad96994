// A stand-in for the endgame bitbase library, for the tests under Wine: it writes each
// call with its arguments to standard output and answers every probe "draw" (0), so a
// test can see that the engine bound the library, passes the arguments in the right
// order and uses the answer.
#include <windows.h>

#include <cstdio>

static void say(const char* text, int length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(length), &written, nullptr);
}

extern "C" __declspec(dllexport) int load_egbb(const char* prefix) {
    char line[300];
    say(line, snprintf(line, sizeof line, "load_egbb [%.256s]\r\n", prefix ? prefix : "(null)"));
    return 1;
}

extern "C" __declspec(dllexport) int probe_egbb(int side, int white_king, int black_king, int code1,
                                                int square1, int code2, int square2) {
    char line[128];
    say(line, snprintf(line, sizeof line, "probe_egbb %d %d %d %d %d %d %d\r\n", side, white_king,
                       black_king, code1, square1, code2, square2));
    return 0;
}
