// The setoption parser on arbitrary lines, before and after the first-time
// initialisation; every option must read back without trouble afterwards.
#include <string>

#include "fuzz_support.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_engine_setup();
    fuzz_session_reset();
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte chooses whether the table already exists (a changed Hash re-creates it).
    engine_initialised = size > 0 && (data[0] & 1);
    size_t start = size > 0 ? 1 : 0;
    try {
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = "setoption " + text.substr(start, end - start);
            parse_setoption_args(line.c_str());
            start = end + 1;
        }
        for (OptionEntry* o = option_table; o->name != nullptr; o++) {
            if (o->value == nullptr) continue;
            option_get(o->name);
            option_int(o->name);
            option_bool(o->name);
        }
        option_list();
    } catch (const EngineExit&) {
    }
    engine_initialised = true;
    return 0;
}
