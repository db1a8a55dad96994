/*
 * Lets fuzz targets drive one engine many times within a single process. fuzz_engine_setup must
 * come first, because it creates the memory file that fuzz_feed_input refills and places behind
 * standard input. fuzz_session_reset then returns the shell state, options and game board to a
 * fixed start, and fuzz_check_board compares a board's key, counts and lists with its squares.
 * Failures end in fuzz_finding, which aborts.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "search/search.h"
#include "shell/shell.h"

static int input_fd = -1;

void fuzz_engine_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    shell_exit_throws = true;
    // Unbuffered, so stdio holds no bytes of an earlier input when the file is refilled.
    setvbuf(stdin, nullptr, _IONBF, 0);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);  // protocol output is of no interest
    input_fd = memfd_create("fuzz-input", 0);
    if (input_fd < 0) fuzz_finding("memfd_create failed");
    fuzz_feed_input(nullptr, 0);
    shell_tables_init();
    // Keep the table small: a session may ask for the largest size many times over.
    for (OptionEntry* o = option_table; o->name != nullptr; o++)
        if (string_equal_nocase(o->name, "Hash")) o->extra_text = "min 4 max 4";
    try {
        engine_init();
    } catch (const EngineExit&) {
        fuzz_finding("engine_init ended the process");
    }
}

void fuzz_session_reset(bool clear_table) {
    searching = false;
    hold_bestmove = false;
    bestmove_pending = false;
    option_defaults();
    // Has to follow option_defaults, which would otherwise replace the depth.
    option_set("Search Depth", "2");
    search_reset();
    if (clear_table) tt_clear();  // so that a search behaves the same whatever ran before it
    board_from_fen(&game_board, STARTPOS_FEN);
}

void fuzz_feed_input(const uint8_t* data, size_t size) {
    // Emptied first, so a shorter input does not keep the tail of a longer one.
    if (ftruncate(input_fd, 0) != 0) fuzz_finding("ftruncate failed");
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(input_fd, data + done, size - done, off_t(done));
        if (n <= 0) fuzz_finding("pwrite failed");
        done += size_t(n);
    }
    // The duplicated descriptor shares its offset with input_fd, so reading restarts at 0.
    // clearerr drops the end-of-file mark left by the previous input.
    lseek(input_fd, 0, SEEK_SET);
    dup2(input_fd, STDIN_FILENO);
    clearerr(stdin);
}

void fuzz_finding(const char* what) {
    fprintf(stderr, "FUZZ FINDING: %s\n", what);
    fflush(stderr);
    abort();
}

void fuzz_check_board(const Board* board) {
    if (board->key != board_key(board)) fuzz_finding("board key differs from its recomputation");
    int men[2] = {0, 0};
    for (int sq = 0; sq < 256; sq++) {
        if (!square_on_board(sq)) continue;
        int piece = board->squares[sq];
        if (piece == EMPTY) continue;
        if (piece & WHITE_BIT) men[WHITE]++;
        if (piece & BLACK_BIT) men[BLACK]++;
    }
    // Pawns are counted apart from the other men: at the start position each side has 8 + 8 = 16.
    if (men[WHITE] != board->piece_count[WHITE] + board->pawn_count[WHITE] ||
        men[BLACK] != board->piece_count[BLACK] + board->pawn_count[BLACK])
        fuzz_finding("piece counts differ from the squares");
    for (int c = 0; c < 2; c++) {
        // Equal counts could still hide a stale entry, so each listed square must hold a man of
        // that colour and kind.
        for (int i = 0; i < board->piece_count[c]; i++) {
            int piece = board->squares[board->pieces[c][i]];
            if (!(piece & colour_bit(c)) || (piece & PAWN_BITS)) fuzz_finding("piece list points at the wrong man");
        }
        for (int i = 0; i < board->pawn_count[c]; i++)
            if (board->squares[board->pawns[c][i]] != pawn_of_colour[c]) fuzz_finding("pawn list points at the wrong man");
    }
}
