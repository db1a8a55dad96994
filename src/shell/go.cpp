// The go command: reads the search parameters, turns the clock of the side to move
// into a soft and a hard time limit, runs the search and sends (or holds) the result.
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

// Milliseconds to seconds; a negative time (some interfaces send one once the clock has
// run out) is taken as no time left rather than as no limit.
static double time_argument(char** cursor) {
    int ms = int_argument(cursor);
    return ms < 0 ? 0.0 : ms / 1000.0;
}

void go_args_read(char* line, GoArgs* args) {
    *args = GoArgs{-1.0, -1.0, -1.0, -1.0, -1.0, -1, -1, -1, false, false};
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
            int_argument(&cursor);  // there is no node limit
        } else if (strcmp(word, "ponder") == 0) {
            args->ponder = true;
        } else if (strcmp(word, "winc") == 0) {
            args->winc = time_argument(&cursor);
        } else if (strcmp(word, "wtime") == 0) {
            args->wtime = time_argument(&cursor);
        }
        // Anything else, "searchmoves" and its moves included, is skipped.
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

    if (args->infinite || args->ponder) limits.infinite = true;
}

void parse_go(char* line) {
    GoArgs args;
    go_args_read(line, &args);
    search_reset();
    go_limits_fill(&args, game_board.turn);

    searching = true;
    hold_bestmove = args.infinite || args.ponder;
    bestmove_pending = false;
    search_start(&game_board);
    progress_update();
    bestmove_pending = hold_bestmove;
    searching = false;
    if (!hold_bestmove) report_final();
}
