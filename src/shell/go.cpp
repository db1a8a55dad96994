// The go command: reads the search parameters, turns the clock of the side to move
// into a soft and a hard time limit, runs the search and sends (or holds) the result.
#include <cctype>
#include <climits>
#include <cstring>

#include "search/search.h"
#include "shell/shell.h"

// Next blank-separated word of the line, cut out in place; nullptr at the end.
static char* next_word(char** cursor) {
    char* s = *cursor;
    while (*s == ' ') s++;
    if (*s == '\0') {
        *cursor = s;
        return nullptr;
    }
    char* word = s;
    while (*s != '\0' && *s != ' ') s++;
    if (*s == ' ') *s++ = '\0';
    *cursor = s;
    return word;
}

static int int_argument(char** cursor) {
    char* word = next_word(cursor);
    if (word == nullptr) fatal_error("parse_go(): missing argument\n");
    return parse_int_saturating(word);
}

// A node count: 64 bits, saturating; below 1 counts as 1, the least work there is.
static int64_t nodes_argument(char** cursor) {
    char* word = next_word(cursor);
    if (word == nullptr) fatal_error("parse_go(): missing argument\n");
    const char* p = word;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t v = 0;
    for (; isdigit((unsigned char)*p); p++) {
        int digit = *p - '0';
        v = v > (INT64_MAX - digit) / 10 ? INT64_MAX : v * 10 + digit;
    }
    return negative || v < 1 ? 1 : v;
}

// Whether the next word has the shape of a coordinate move (e2e4, e7e8q); nothing is cut.
static bool next_looks_like_move(const char* s) {
    while (*s == ' ') s++;
    if (s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8') return false;
    if (s[2] < 'a' || s[2] > 'h' || s[3] < '1' || s[3] > '8') return false;
    char c = s[4];
    if (c != '\0' && c != ' ') {
        if (strchr("nbrq", c) == nullptr) return false;
        c = s[5];
    }
    return c == '\0' || c == ' ';
}

// The word after `word` in a line split by next_word (words are cut, not moved).
static char* word_after(char* word) {
    char* s = word + strlen(word) + 1;
    while (*s == ' ') s++;
    return s;
}

// Milliseconds to seconds; a negative time (some interfaces send one once the clock has
// run out) is taken as no time left rather than as no limit.
static double time_argument(char** cursor) {
    int ms = int_argument(cursor);
    return ms < 0 ? 0.0 : ms / 1000.0;
}

void go_args_read(char* line, GoArgs* args) {
    *args = GoArgs{-1.0, -1.0, -1.0, -1.0, -1.0, -1, -1, -1, false, false, -1, nullptr, 0};
    char* cursor = line;
    if (next_word(&cursor) == nullptr) return;  // the command word itself
    while (char* word = next_word(&cursor)) {
        if (strcmp(word, "binc") == 0) {
            args->binc = time_argument(&cursor);
        } else if (strcmp(word, "btime") == 0) {
            args->btime = time_argument(&cursor);
        } else if (strcmp(word, "depth") == 0) {
            args->depth = int_argument(&cursor);
        } else if (strcmp(word, "infinite") == 0) {
            args->infinite = true;
        } else if (strcmp(word, "mate") == 0) {
            args->mate = int_argument(&cursor);
        } else if (strcmp(word, "movestogo") == 0) {
            args->movestogo = int_argument(&cursor);
        } else if (strcmp(word, "movetime") == 0) {
            args->movetime = time_argument(&cursor);
        } else if (strcmp(word, "nodes") == 0) {
            args->nodes = nodes_argument(&cursor);
        } else if (strcmp(word, "searchmoves") == 0) {
            // The list ends at the first word that is no move; that word is read as usual.
            args->searchmoves = nullptr;
            args->searchmoves_count = 0;
            while (next_looks_like_move(cursor)) {
                char* move = next_word(&cursor);
                if (args->searchmoves == nullptr) args->searchmoves = move;
                args->searchmoves_count++;
            }
        } else if (strcmp(word, "ponder") == 0) {
            args->ponder = true;
        } else if (strcmp(word, "winc") == 0) {
            args->winc = time_argument(&cursor);
        } else if (strcmp(word, "wtime") == 0) {
            args->wtime = time_argument(&cursor);
        }
        // Anything else is skipped.
    }
}

void go_limits_fill(const GoArgs* args, int turn) {
    SearchLimits& limits = search_limits;

    int depth = args->depth;
    int search_depth = option_int("Search Depth");
    if (search_depth > 0) depth = search_depth;
    if (depth >= 0) {
        limits.depth_bounded = true;
        limits.depth_bound = depth;
    } else if (args->mate >= 0) {
        limits.depth_bounded = true;
        int64_t plies = 2 * int64_t(args->mate) - 1;  // saturate: mate may be near INT_MAX
        limits.depth_bound = plies > INT_MAX ? INT_MAX : int(plies);
    }

    double clock = turn == WHITE ? args->wtime : args->btime;
    // The margin kept for the interface and the line: the clock reads that much shorter,
    // but never below 1 ms, so that a clock stays a clock.
    double overhead = option_int("Move Overhead") / 1000.0;
    if (overhead > 0.0 && clock > 0.001) clock = clock - overhead > 0.001 ? clock - overhead : 0.001;
    double increment = turn == WHITE ? args->winc : args->binc;
    int moves_to_go = args->movestogo;
    if (moves_to_go < 1 || moves_to_go > 30) moves_to_go = 20;
    if (increment < 0.0) increment = 0.0;

    double move_time = args->movetime;
    int search_time = option_int("Search Time");
    if (search_time > 0) move_time = search_time;

    if (move_time >= 0.0) {
        limits.time_bounded = true;
        limits.time_maximum = move_time;
        limits.time_target = 5.0 * move_time;  // beyond the hard limit on purpose
    } else if (clock >= 0.0) {
        double available = clock * 0.95 - 1.0;
        if (available < 0.0) available = 0.0;
        limits.time_bounded = true;
        double budget = available + (moves_to_go - 1) * increment;
        double factor = option_bool("Ponder") ? 1.25 : 1.0;
        double target = factor * budget / moves_to_go;
        if (target > available) target = available;
        double maximum = budget * 0.5;
        if (maximum < target) maximum = target;
        if (maximum > available) maximum = available;
        limits.time_target = target;
        limits.time_maximum = maximum;
    }

    if (args->nodes >= 1) {
        limits.node_bounded = true;
        limits.node_bound = args->nodes;
    }

    if (args->infinite || args->ponder) limits.infinite = true;
    // Analysis (infinite, mate or "UCI_AnalyseMode") is never weakened; a pondering level
    // searches as it would on its move.
    strength_plan_fill(args->infinite || args->mate >= 0 || option_bool("UCI_AnalyseMode"));
}

void go_root_filter_fill(const GoArgs* args, const Board* board) {
    MoveList& filter = search_limits.root_filter;
    filter.count = 0;
    if (args->searchmoves_count == 0) return;
    MoveList legal;
    generate_legal(&legal, board);
    char* word = args->searchmoves;
    for (int k = 0; k < args->searchmoves_count; k++) {
        if (k > 0) word = word_after(word);  // never past the last word: the line may end there
        Move move = move_parse(board, word);
        bool found = false;
        for (int i = 0; i < legal.count && !found; i++) found = legal.moves[i] == move;
        if (!found) {
            send_line("info string searchmoves: ignored %s", word);
            continue;
        }
        bool listed = false;
        for (int i = 0; i < filter.count && !listed; i++) listed = filter.moves[i] == move;
        if (!listed) filter.moves[filter.count++] = uint16_t(move);
    }
}

void parse_go(char* line) {
    GoArgs args;
    go_args_read(line, &args);
    search_reset();
    go_limits_fill(&args, game_board.turn);
    go_root_filter_fill(&args, &game_board);

    searching = true;
    hold_bestmove = args.infinite || args.ponder;
    bestmove_pending = false;
    search_start(&game_board);
    progress_update();
    bestmove_pending = hold_bestmove;
    searching = false;
    if (!hold_bestmove) report_final();
    if (clear_hash_pending) shell_clear_hash();  // after the report: its figures are the search's
}
