// A whole UCI session: the input is read as standard input, line by line, by the
// engine's own command handler, also from inside running searches.
#include "board/board.h"
#include "fuzz_support.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_engine_setup();
    fuzz_session_reset(true);
    fuzz_feed_input(data, size);
    try {
        for (;;) {
            handle_command();
            // Only an idle setoption could change it; keep every search short.
            option_set("Search Depth", "2");
            if (!searching) fuzz_check_board(&game_board);
        }
    } catch (const EngineExit&) {
    }
    return 0;
}
