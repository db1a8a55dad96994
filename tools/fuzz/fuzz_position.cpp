// The position command on arbitrary arguments: a consistent game board or a fatal_error.
#include <string>

#include "board/board.h"
#include "fuzz_support.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_engine_setup();
    fuzz_session_reset();
    std::string line = "position " + std::string(reinterpret_cast<const char*>(data), size);
    try {
        parse_position_args(line.c_str());
    } catch (const EngineExit&) {
        return 0;
    }
    fuzz_check_board(&game_board);
    return 0;
}
