// The "setoption" command: name and value, then what a changed "Hash" or "SyzygyPath" needs at
// once; the "Clear Hash" button.
#include <cctype>
#include <cstring>

#include "eval/syzygy.h"
#include "search/search.h"
#include "shell/shell.h"

bool setoption_is_button(const char* line, const char* button) {
    const char* name = strstr(line, "name ");
    if (name == nullptr) return false;
    name += 5;
    // A button press comes without "value"; a value after it changes nothing.
    const char* value = strstr(name, " value");
    size_t n = value != nullptr ? size_t(value - name) : strlen(name);
    while (n > 0 && name[n - 1] == ' ') n--;
    size_t k = strlen(button);
    if (n != k) return false;
    for (size_t i = 0; i < k; i++)
        if (tolower((unsigned char)name[i]) != tolower((unsigned char)button[i])) return false;
    return true;
}

void parse_setoption_args(const char* line) {
    if (setoption_is_button(line, "Clear Hash")) {
        shell_clear_hash();
        return;
    }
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
    // The pool follows the option at once, so that the next "go" finds its threads ready.
    if (engine_initialised && string_equal_nocase(name_text, "Threads")) search_pool_resize(option_int("Threads"));
    if (string_equal_nocase(name_text, "SyzygyPath")) syzygy_set_path(option_get("SyzygyPath"));
}
