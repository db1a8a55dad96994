// The book reader on arbitrary files. The positions' keys are also replaced by keys
// taken from the file, so that the weighted choice and the move matching are reached.
// A move returned must be legal in the position.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "board/board.h"
#include "book/book.h"
#include "fuzz_support.h"
#include "shell/shell.h"

static const char* const fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1",
    "8/4P1k1/8/8/8/8/1p6/4K3 w - - 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
};

// Reads the first 8 bytes of a 16-byte entry, most significant byte first, and stops early at the
// end of the data.
static uint64_t key_at(const uint8_t* data, size_t size, size_t entry) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8 && entry * 16 + i < size; i++) key = (key << 8) | data[entry * 16 + i];
    return key;
}

static bool is_legal(Board* board, Move move) {
    MoveList list;
    generate_legal(&list, board);
    for (int i = 0; i < list.count; i++)
        if (list.moves[i] == move) return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_engine_setup();
    // Parsed once and then left untouched; each pick below works on a copy because it may
    // overwrite the key.
    static Board boards[sizeof fens / sizeof fens[0]];
    static bool boards_ready = false;
    if (!boards_ready) {
        for (size_t i = 0; i < sizeof fens / sizeof fens[0]; i++) board_from_fen(&boards[i], fens[i]);
        boards_ready = true;
    }
    int fd = memfd_create("fuzz-book", 0);
    if (fd < 0) fuzz_finding("memfd_create failed");
    if (size > 0 && write(fd, data, size) != ssize_t(size)) fuzz_finding("write failed");
    char path[64];
    // Opening this path gives a new file offset at 0, so the book is read from its start although
    // the write left fd at its end.
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    book_init();
    try {
        book_open(path);
        // Trailing bytes short of a full entry do not count: 40 bytes make 2 entries. With no open
        // stream there is no count to compare.
        if (book_stream != nullptr && book_entry_count != size / 16) fuzz_finding("wrong entry count");
        size_t entries = size / 16;
        for (Board& original : boards) {
            for (size_t pick = 0; pick < 4; pick++) {
                Board board = original;
                // Pick 0 keeps the position's own key. The others spread over the file: with 8
                // entries they take 2, 4 and 6, with 1 entry always 0. Only the key changes, so
                // legality is still judged on the real squares.
                if (pick > 0 && entries > 0) board.key = key_at(data, size, (pick * entries) / 4);
                Move move = book_pick_move(&board);
                if (move != MOVE_NONE && !is_legal(&board, move)) fuzz_finding("book move is not legal");
            }
        }
    } catch (const EngineExit&) {
    }
    // Reached after an EngineExit too, so neither the stream nor the descriptor stays open for the
    // next input.
    if (book_stream != nullptr) fclose(book_stream);
    book_init();
    close(fd);
    return 0;
}
