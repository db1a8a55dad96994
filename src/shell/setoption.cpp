// The "setoption" command: name and value, then what a changed "Hash" or "SyzygyPath" needs at once.
#include <cstring>

#include "eval/syzygy.h"
#include "shell/shell.h"

void parse_setoption_args(const char* line) {
    const char* name = strstr(line, "name ");
    const char* value = strstr(line, "value ");
    if (name == nullptr || value == nullptr || name >= value) return;
    name += 5;
    // The name ends just before the blank that precedes "value ".
    const char* name_end = value - 1;
    if (name_end < name) name_end = name;
    size_t n = size_t(name_end - name);
    char name_text[65536];
    if (n >= sizeof name_text) return;
    memcpy(name_text, name, n);
    name_text[n] = '\0';
    if (!option_set(name_text, value + 6)) return;
    if (engine_initialised && string_equal_nocase(name_text, "Hash")) shell_hash_changed();
    if (string_equal_nocase(name_text, "SyzygyPath")) syzygy_set_path(option_get("SyzygyPath"));
}
