// The option registry: the 49 original options, then the Syzygy options, UCI_Chess960,
// Threads, the playing levels, Move Overhead, Clear Hash, UCI_ShowWDL and UCI_AnalyseMode;
// values kept as text, read by name.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/base.h"

OptionEntry option_table[] = {
    {"Hash", true, "16", "spin", "min 4 max 1024", nullptr},
    {"Search Time", true, "0", "spin", "min 0 max 3600", nullptr},
    {"Search Depth", true, "0", "spin", "min 0 max 20", nullptr},
    {"Ponder", true, "false", "check", "", nullptr},
    {"OwnBook", true, "true", "check", "", nullptr},
    {"BookFile", true, "performance.bin", "string", "", nullptr},
    {"MultiPV", true, "1", "spin", "min 1 max 10", nullptr},
    {"Bitbase pieces", true, "4", "spin", "min 3 max 4", nullptr},
    {"NullMove Pruning", true, "Always", "combo", "var Always var Fail High var Never", nullptr},
    {"NullMove Reduction", true, "3", "spin", "min 1 max 4", nullptr},
    {"Verification Search", true, "Always", "combo", "var Always var Endgame var Never", nullptr},
    {"Verification Reduction", true, "5", "spin", "min 1 max 6", nullptr},
    {"History Pruning", true, "true", "check", "", nullptr},
    {"History Threshold", true, "70", "spin", "min 0 max 100", nullptr},
    {"History Research on Beta", true, "true", "check", "", nullptr},
    {"Rebel Reductions", true, "true", "check", "", nullptr},
    {"Futility Pruning", true, "true", "check", "", nullptr},
    {"Futility Margin", true, "100", "spin", "min 0 max 500", nullptr},
    {"Extended Futility Margin", true, "300", "spin", "min 0 max 900", nullptr},
    {"Futility Pruning Depth", true, "3", "spin", "min 1 max 6", nullptr},
    {"Delta Pruning", true, "true", "check", "", nullptr},
    {"Delta Margin", true, "50", "spin", "min 0 max 500", nullptr},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 5", nullptr},
    {"Alt Pawn SQT", true, "false", "check", "", nullptr},
    {"Alt Knight SQT", true, "false", "check", "", nullptr},
    {"Alt Bishop SQT", true, "false", "check", "", nullptr},
    {"Chess Knowledge", true, "100", "spin", "min 0 max 500", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 500", nullptr},
    {"Pawn Shelter", true, "100", "spin", "min 0 max 500", nullptr},
    {"Pawn Storm", true, "100", "spin", "min 0 max 500", nullptr},
    {"King Attack", true, "100", "spin", "min 0 max 500", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 500", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 500", nullptr},
    {"Opening Pawn Value", true, "70", "spin", "min 0 max 10000", nullptr},
    {"Opening Knight Value", true, "325", "spin", "min 0 max 10000", nullptr},
    {"Opening Bishop Value", true, "325", "spin", "min 0 max 10000", nullptr},
    {"Opening Rook Value", true, "500", "spin", "min 0 max 10000", nullptr},
    {"Opening Queen Value", true, "975", "spin", "min 0 max 10000", nullptr},
    {"Endgame Pawn Value", true, "90", "spin", "min 0 max 10000", nullptr},
    {"Endgame Knight Value", true, "315", "spin", "min 0 max 10000", nullptr},
    {"Endgame Bishop Value", true, "315", "spin", "min 0 max 10000", nullptr},
    {"Endgame Rook Value", true, "500", "spin", "min 0 max 10000", nullptr},
    {"Endgame Queen Value", true, "975", "spin", "min 0 max 10000", nullptr},
    {"Bishop Pair Opening", true, "50", "spin", "min 0 max 1000", nullptr},
    {"Bishop Pair Endgame", true, "70", "spin", "min 0 max 1000", nullptr},
    {"Queen Knight combo", true, "15", "spin", "min 0 max 1000", nullptr},
    {"Rook Bishop combo", true, "15", "spin", "min 0 max 1000", nullptr},
    {"Bad Trade Value", true, "50", "spin", "min 0 max 1000", nullptr},
    {"Contempt Factor", true, "0", "spin", "min -1000 max 1000", nullptr},
    // Beyond the 49: Syzygy tablebases.
    {"SyzygyPath", true, "<empty>", "string", "", nullptr},
    {"SyzygyProbeDepth", true, "1", "spin", "min 1 max 100", nullptr},
    {"Syzygy50MoveRule", true, "true", "check", "", nullptr},
    {"SyzygyProbeLimit", true, "7", "spin", "min 0 max 7", nullptr},
    {"UCI_Chess960", true, "false", "check", "", nullptr},
    // Threads of the parallel search: the pool is resized to it when the engine initialises
    // (at "isready" or "go") and, after that, as soon as the option is set.
    {"Threads", true, "1", "spin", "min 1 max 256", nullptr},
    // Playing levels (search/strength.cpp): the range is the one measured against a known scale.
    {"UCI_LimitStrength", true, "false", "check", "", nullptr},
    {"UCI_Elo", true, "1350", "spin", "min 1350 max 2200", nullptr},
    // Beyond the 49: GUI conveniences.
    {"Move Overhead", true, "0", "spin", "min 0 max 5000", nullptr},
    {"Clear Hash", true, "", "button", "", nullptr},
    // Beyond the 49: what analysis GUIs switch on.
    {"UCI_ShowWDL", true, "false", "check", "", nullptr},
    {"UCI_AnalyseMode", true, "false", "check", "", nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

// Goes through option_set, so a second call frees the current values and brings the defaults back.
// Since option_set finds an entry by name, two names differing only in case would leave the later
// one null.
void option_defaults() {
    for (OptionEntry* o = option_table; o->name != nullptr; o++) option_set(o->name, o->default_text);
}

bool string_equal_nocase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
    // The loop ends with the shorter text, so "Hash" against "Hash Size" gets this far; only both
    // ending together counts as equal.
    return *a == '\0' && *b == '\0';
}

// Returns a pointer into the table itself, so a caller can change the entry; null when no name
// matches.
OptionEntry* option_find(const char* name) {
    for (OptionEntry* o = option_table; o->name != nullptr; o++)
        if (string_equal_nocase(o->name, name)) return o;
    return nullptr;
}

// Replaces the stored text without judging it: a spin value out of range is kept as given and
// dealt with on reading.
bool option_set(const char* name, const char* value) {
    OptionEntry* o = option_find(name);
    if (o == nullptr) return false;
    size_t n = strlen(value);
    char* copy = static_cast<char*>(my_malloc(n + 1));
    memcpy(copy, value, n + 1);
    // Freed only after the copy is made, so value may point at this option's own old text. On the
    // first call the pointer is null and free does nothing.
    free(o->value);
    o->value = copy;
    return true;
}

// Fatal for a name that is not in the table and also for a known one whose value is still null;
// both give the same message.
static OptionEntry* option_known(const char* name) {
    OptionEntry* o = option_find(name);
    if (o == nullptr || o->value == nullptr) fatal_error("option_get(): unknown option \"%s\"\n", name);
    return o;
}

// The text stays owned by the table: the next option_set for the same option frees it, so callers
// must not keep the pointer across one.
const char* option_get(const char* name) { return option_known(name)->value; }

// Text without a leading number gives 0, and whatever follows the digits is ignored: "12ms" gives
// 12.
int parse_int_saturating(const char* text) {
    const char* p = text;
    while (isspace((unsigned char)*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // Wider than int so that a step past the range can be seen: v is at most 2147483648 before a
    // digit is added, and ten times that plus 9 still fits.
    long long v = 0;
    for (; isdigit((unsigned char)*p); p++) {
        v = v * 10 + (*p - '0');
        if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;  // saturate, keep reading digits
    }
    if (negative) v = -v;
    // The cap in the loop is one above INT_MAX so that "-2147483648" comes through whole; without
    // the sign that value is cut to 2147483647 here.
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return int(v);
}

int option_int(const char* name) {
    OptionEntry* o = option_known(name);
    int v = parse_int_saturating(o->value);
    if (strcmp(o->type_text, "spin") != 0) return v;
    // Readers size tables and loops by these values: hold them to the advertised range.
    int lo = 0, hi = 0;
    // The bounds come from the same text that option_list writes, so editing an entry's range
    // moves this clamp too. "Contempt Factor" has min -1000 max 1000, so a stored -5000 reads as
    // -1000.
    if (sscanf(o->extra_text, "min %d max %d", &lo, &hi) != 2) return v;
    // For Hash only the upper end is held: 5000 reads as 1024, while 2 stays 2. Comparing o->name
    // rather than name keeps this working when the caller's letter case differs.
    if (strcmp(o->name, "Hash") == 0) return v > hi ? hi : v;  // below 4 keeps its own meaning
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Any other text reads as false, "on" included.
bool option_bool(const char* name) {
    const char* v = option_known(name)->value;
    return string_equal_nocase(v, "true") || string_equal_nocase(v, "yes") || string_equal_nocase(v, "1");
}

// A stored value as listed: control characters (below 0x20, and 0x7f) become '?', so that
// a value sent by setoption cannot put line breaks or terminal escapes into the listing.
// Cut to the output line's length; the stored value itself stays as given.
static void printable_copy(char* out, size_t size, const char* in) {
    size_t n = 0;
    // Stops one short of size to leave room for the terminator.
    for (; in[n] != '\0' && n + 1 < size; n++) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 paths, are not taken for negative
        // values below 0x20 and replaced.
        unsigned char c = (unsigned char)in[n];
        out[n] = c < 0x20 || c == 0x7f ? '?' : char(c);
    }
    out[n] = '\0';
}

// Writes the value now stored after "default", which matches default_text until option_set changes
// it.
void option_list() {
    char value[4096];
    for (OptionEntry* o = option_table; o->name != nullptr; o++) {
        // An undeclared entry can still be set and read by name; it is just not announced.
        if (!o->declared) continue;
        if (strcmp(o->type_text, "button") == 0) {  // a button has no value to announce
            send_line("option name %s type button", o->name);
            continue;
        }
        printable_copy(value, sizeof value, o->value);
        if (o->extra_text != nullptr && o->extra_text[0] != '\0')
            send_line("option name %s type %s default %s %s", o->name, o->type_text, value, o->extra_text);
        else
            send_line("option name %s type %s default %s", o->name, o->type_text, value);
    }
}
