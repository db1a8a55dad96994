// Large-file offsets on 32-bit builds too: entry index x 16 may pass 2 GB.
#define _FILE_OFFSET_BITS 64

#include "book/book.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/platform.h"
#include "base/base.h"

FILE* book_stream = nullptr;
int book_entry_count = 0;

void book_init() {
    book_stream = nullptr;
    book_entry_count = 0;
}

void book_open(const char* file_name) {
    // A directory or a pipe is no book: opening a pipe could block forever and a
    // directory would only fail later, at the first read.
    struct stat info;
    if (stat(file_name, &info) != 0 || !S_ISREG(info.st_mode)) return;
    FILE* stream = fopen(file_name, "rb");
    if (stream == nullptr) return;
    if (fseeko(stream, 0, SEEK_END) != 0) fatal_error("book_open(): fseek(): %s\n", strerror(errno));
    off_t size = ftello(stream);
    if (size < 0) fatal_error("book_open(): ftell(): %s\n", strerror(errno));
    off_t entries = size / BOOK_ENTRY_BYTES;  // a trailing partial entry is ignored
    book_entry_count = entries > INT_MAX ? INT_MAX : int(entries);
    book_stream = stream;
}

uint64_t read_integer(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; i++) {
        int c = fgetc(book_stream);
        if (c == EOF) {
            if (feof(book_stream)) fatal_error("read_integer(): fgetc(): EOF reached\n");
            fatal_error("read_integer(): fgetc(): %s\n", strerror(errno));
        }
        value = (value << 8) | uint64_t(c);
    }
    return value;
}

void read_entry(BookEntry* entry, int index) {
    if (fseeko(book_stream, off_t(index) * BOOK_ENTRY_BYTES, SEEK_SET) != 0)
        fatal_error("read_entry(): fseek(): %s\n", strerror(errno));
    entry->key = read_integer(8);
    entry->move = uint16_t(read_integer(2));
    entry->weight = uint16_t(read_integer(2));
    entry->learn_first = uint16_t(read_integer(2));
    entry->learn_second = uint16_t(read_integer(2));
}

void book_entry_decode(BookEntry* entry, const unsigned char* bytes) {
    auto big_endian = [bytes](int offset, int n) {
        uint64_t value = 0;
        for (int i = 0; i < n; i++) value = (value << 8) | bytes[offset + i];
        return value;
    };
    entry->key = big_endian(0, 8);
    entry->move = uint16_t(big_endian(8, 2));
    entry->weight = uint16_t(big_endian(10, 2));
    entry->learn_first = uint16_t(big_endian(12, 2));
    entry->learn_second = uint16_t(big_endian(14, 2));
}

int book_find(uint64_t key) {
    int low = 0;
    int high = book_entry_count - 1;
    BookEntry entry;
    while (low < high) {
        int middle = low + (high - low) / 2;
        read_entry(&entry, middle);
        if (key <= entry.key)
            high = middle;
        else
            low = middle + 1;
    }
    read_entry(&entry, low);
    return entry.key == key ? low : book_entry_count;
}

// The book writes castling as the king taking its own rook and promotions in bits
// 12-14 (1 knight ... 4 queen); our codes differ, so those entries are translated
// before the legal moves are searched for them. Returns the engine code wanted, with
// `exact` telling whether the whole code must match (else only bits 0-11).
static Move book_translate_move(const Board* board, unsigned chosen, bool* exact) {
    int from = int(chosen >> 6) & 63;
    int to = int(chosen) & 63;
    unsigned promotion = (chosen >> 12) & 7;
    *exact = true;
    if (chosen > 0x7FFF || promotion > 4) return MOVE_NONE;  // not a book move code
    if (promotion != 0) return Move((chosen & MOVE_SQUARES_MASK) | MOVE_PROMOTION | ((promotion - 1) << 12));

    int colour = board->turn;
    int home = colour == WHITE ? 4 : 60;  // e1 / e8
    int from_square = index_to_square(from);
    int to_square = index_to_square(to);
    int own = colour_bit(colour);
    if (from == home && board->squares[from_square] == (KING_BIT | own) &&
        board->squares[to_square] == (ROOK_BIT | own) && (to == home + 3 || to == home - 4)) {
        int king_to = to == home + 3 ? home + 2 : home - 2;
        return Move((from << 6) | king_to | MOVE_CASTLE);
    }
    *exact = false;
    return Move(chosen);
}

Move book_pick_move(const Board* board) {
    if (book_stream == nullptr || book_entry_count == 0) return MOVE_NONE;
    int index = book_find(board->key);
    if (index >= book_entry_count) return MOVE_NONE;

    // The position's entries in one buffered read, at most BOOK_POSITION_ENTRIES of them:
    // real books hold a few hundred at most, and a hostile file must not cost the clock.
    static unsigned char bytes[BOOK_POSITION_ENTRIES * BOOK_ENTRY_BYTES];
    int count = book_entry_count - index;
    if (count > BOOK_POSITION_ENTRIES) count = BOOK_POSITION_ENTRIES;
    if (fseeko(book_stream, off_t(index) * BOOK_ENTRY_BYTES, SEEK_SET) != 0)
        fatal_error("book_pick_move(): fseek(): %s\n", strerror(errno));
    size_t length = size_t(count) * BOOK_ENTRY_BYTES;
    if (fread(bytes, 1, length, book_stream) != length) {
        if (feof(book_stream)) fatal_error("book_pick_move(): fread(): EOF reached\n");
        fatal_error("book_pick_move(): fread(): %s\n", strerror(errno));
    }

    unsigned chosen = 0;
    int64_t total = 0;
    BookEntry entry;
    for (int p = 0; p < count; p++) {
        book_entry_decode(&entry, bytes + p * BOOK_ENTRY_BYTES);
        if (entry.key != board->key) break;
        total += entry.weight;
        int r = platform_random15();
        int64_t threshold = int64_t(double(r) * double(total) / 32768.0);
        if (entry.weight > threshold) chosen = entry.move;
    }
    if (chosen == 0) return MOVE_NONE;

    bool exact = true;
    Move wanted = book_translate_move(board, chosen, &exact);
    if (wanted == MOVE_NONE) return MOVE_NONE;

    MoveList list;
    generate_legal(&list, board);
    for (int i = 0; i < list.count; i++) {
        Move move = list.moves[i];
        if (exact ? move == wanted : (move & MOVE_SQUARES_MASK) == wanted) return move;
    }
    return MOVE_NONE;
}
