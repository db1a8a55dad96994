// bench: a fixed set of positions searched to a fixed depth from a fresh state.
// The node total is the engine's functional signature: any change to the search or
// evaluation that alters the tree changes it. Run by `corvane_x64 bench` (what testing
// frameworks call) and by `corvane_tool bench`.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "eval/syzygy.h"
#include "platform/platform.h"
#include "search/search.h"
#include "shell/shell.h"

namespace {

const char* const bench_positions[] = {
    // openings
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 0 5",
    // middlegames
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/pp1nbppp/2p1pn2/3p1b2/2PP4/1PN1PN2/PB3PPP/R2QKB1R w KQ - 1 9",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 9 13",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2NB4/PPPQ2PP/2KR3R w - - 0 13",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "3r1rk1/p1q2ppp/1pn1pn2/2b5/2P5/P1N1PN2/1BQ2PPP/3R1RK1 w - - 2 16",
    "r1bqr1k1/pp3pbp/2np1np1/2p1p3/2P1P3/2NP1NP1/PP3PBP/R1BQR1K1 w - - 0 10",
    "1r2r1k1/p4ppp/2pq1n2/3p4/3P4/2PB1Q2/P4PPP/R3R1K1 b - - 3 19",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
    // tactics, mates and promotions
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    "6k1/6pp/8/8/8/8/1Q3PPP/R5K1 w - - 0 1",
    "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1",
    "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1",
    "8/P7/8/8/8/8/6k1/4K3 w - - 0 1",
    "8/8/8/8/8/6K1/1p6/7k b - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    // endgames
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/1p6/3k4/3P4/4K3/8/8 w - - 0 1",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    "8/8/4k3/8/2K5/3B4/3N4/8 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "8/1b6/8/5k2/8/2B5/3P4/4K3 w - - 0 1",
    "6k1/5p2/6p1/8/7P/5QP1/5PK1/3q4 b - - 0 1",
    "8/8/8/3k4/8/8/2RK4/1r6 w - - 0 1",
};
constexpr int bench_count = int(sizeof bench_positions / sizeof bench_positions[0]);

// A whole word of decimal digits within [low, high]; false otherwise (a sign, a suffix, no digits).
bool read_number(const char* word, int low, int high, int* value) {
    if (word[0] == '\0' || strlen(word) > 9) return false;
    for (const char* c = word; *c != '\0'; c++)
        if (*c < '0' || *c > '9') return false;
    int n = parse_int_saturating(word);
    if (n < low || n > high) return false;
    *value = n;
    return true;
}

}  // namespace

bool bench_args_read(int argc, char** argv, BenchSettings* settings) {
    *settings = BenchSettings{BENCH_DEFAULT_DEPTH, 1, nullptr};
    int numbers = 0;  // the depth, then the threads
    for (int arg = 1; arg < argc; arg++) {
        const char* word = argv[arg];
        if (strcmp(word, "--syzygy") == 0) {
            if (arg + 1 >= argc) {
                fprintf(stderr, "bench: --syzygy needs a folder\n");
                return false;
            }
            settings->syzygy_path = argv[++arg];
            continue;
        }
        if (numbers == 0) {
            if (!read_number(word, 1, BENCH_DEPTH_MAX, &settings->depth)) {
                fprintf(stderr, "bench: depth must be a number from 1 to %d, not \"%s\"\n", BENCH_DEPTH_MAX, word);
                return false;
            }
        } else if (numbers == 1) {
            if (!read_number(word, 1, THREADS_MAX, &settings->threads)) {
                fprintf(stderr, "bench: threads must be a number from 1 to %d, not \"%s\"\n", THREADS_MAX, word);
                return false;
            }
        } else {
            fprintf(stderr, "bench: unexpected argument \"%s\"\n", word);
            return false;
        }
        numbers++;
    }
    return true;
}

BenchResult bench_run(const BenchSettings* settings, FILE* out) {
    shell_tables_init();
    // Default options, but no book: the bench measures the search.
    option_set("OwnBook", "false");
    char number[16];
    snprintf(number, sizeof number, "%d", settings->threads);
    option_set("Threads", number);
    engine_init();
    if (settings->syzygy_path != nullptr) {
        option_set("SyzygyPath", settings->syzygy_path);
        syzygy_set_path(settings->syzygy_path);
    }

    // The searches' own lines are not wanted, and their input poll would read the caller's
    // standard input (and end the process at its end): neither output nor input during the bench.
    void (*saved_handler)() = search_input_handler;
    search_input_handler = nullptr;
    send_line_muted = true;

    BenchResult result{0, 0};
    for (int i = 0; i < bench_count; i++) {
        board_from_fen(&game_board, bench_positions[i]);
        tt_clear(&trans_table);  // as after "ucinewgame"
        char line[32];
        snprintf(line, sizeof line, "go depth %d", settings->depth);
        // Searching only: the table clearing between positions is set-up.
        int64_t start_ms = platform_wall_ms();
        parse_go(line);
        result.time_ms += platform_wall_ms() - start_ms;
        int64_t nodes = search_nodes_total();
        result.nodes += nodes;
        fprintf(out, "position %2d nodes %" PRId64 "\n", i + 1, nodes);
        fflush(out);
    }

    send_line_muted = false;
    search_input_handler = saved_handler;
    return result;
}

int64_t bench_nps(const BenchResult* result) {
    return result->time_ms > 0 ? result->nodes * 1000 / result->time_ms : 0;
}

int bench_command(int argc, char** argv) {
    BenchSettings settings;
    if (!bench_args_read(argc, argv, &settings)) {
        fprintf(stderr, "usage: corvane_x64 bench [<depth> [<threads>]] [--syzygy <folder>]\n");
        return 2;
    }
    BenchResult result = bench_run(&settings, stdout);
    // The closing line in the form testing frameworks read.
    printf("%" PRId64 " nodes %" PRId64 " nps\n", result.nodes, bench_nps(&result));
    fflush(stdout);
    return 0;
}
