// The go command on arbitrary arguments. The first line is the go line's arguments;
// the rest is what the search reads from standard input while it runs.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "search/search.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_engine_setup();
    fuzz_session_reset(true);
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t end = text.find('\n');
    std::string args = end == std::string::npos ? text : text.substr(0, end);
    std::string rest = end == std::string::npos ? "" : text.substr(end + 1);
    fuzz_feed_input(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    std::string go = "go " + args;
    std::vector<char> line(go.begin(), go.end());
    line.push_back('\0');
    try {
        parse_go(line.data());
    } catch (const EngineExit&) {
    }
    return 0;
}
