// Opening book: finds the current position in a Polyglot book file and chooses one
// of its moves by weight. The file is never loaded: the search for the position costs one
// seek per halving step, its entries one buffered read.
#pragma once
#include <cstdint>
#include <cstdio>

#include "board/board.h"

// One 16-byte record of the file; every number is big-endian there.
struct BookEntry {
    uint64_t key;           // Polyglot position key, the same as Board::key
    uint16_t move;          // Polyglot move coding
    uint16_t weight;        // relative frequency; 0 never plays
    uint16_t learn_first;   // learn field: read, never used
    uint16_t learn_second;
};

constexpr int BOOK_ENTRY_BYTES = 16;
// At most this many entries of one position are weighed (the first ones in the file), so
// that no book file can make a move slow; real books hold a few hundred at most.
constexpr int BOOK_POSITION_ENTRIES = 1024;

// The open book, or nullptr; the number of whole entries in it.
extern FILE* book_stream;
extern int book_entry_count;

// Marks the book closed (start-up).
void book_init();
// Opens the named file for reading; a file that cannot be opened (or is no regular
// file) means no book, silently. Seek or size failures are fatal.
void book_open(const char* file_name);
// A legal move of this position chosen by weight from its first BOOK_POSITION_ENTRIES
// book entries, or 0 when there is none. Read failures are fatal. The board is not changed.
Move book_pick_move(const Board* board);
// Fills an entry from its 16 bytes as stored in the file.
void book_entry_decode(BookEntry* entry, const unsigned char* bytes);
// Index of the first entry with this key, or book_entry_count. Needs at least one entry.
int book_find(uint64_t key);
// Reads entry `index` (one seek); read failures are fatal.
void read_entry(BookEntry* entry, int index);
// The big-endian unsigned value of the next `bytes` bytes (8 or 2) of the book.
uint64_t read_integer(int bytes);
