// The transposition table shared by every search thread: entries, sizing, probes and stores,
// and the conversion of mate scores to and from the table's ply-independent form.
#pragma once
#include <atomic>
#include <cstdint>
#include "search/score.h"

struct TransEntry {
    uint32_t lock;        // high half of the key; 0 when empty
    uint16_t move;        // best or refuting move, 0 if none
    int8_t depth;         // greatest depth written here; -128 empty, -127 PV store
    uint8_t generation;   // table generation of the last hit or write
    int8_t move_draft;    // depth of move; -128 none, -127 PV store
    int8_t lower_depth;   // -128: no lower bound
    int8_t upper_depth;   // -128: no upper bound
    uint8_t padding;
    int16_t lower_value;  // -30000 none
    int16_t upper_value;  // 30000 none
};
static_assert(sizeof(TransEntry) == 16, "a transposition entry is 16 bytes on every build");

struct TransTable {
    TransEntry* entries;
    uint32_t entry_count;   // 2^k + 3: the last cluster stays inside the array
    uint32_t index_mask;    // 2^k - 1
    int generation;         // 0..15
    int generation_age[16]; // age of an entry stamped with generation d
    // Entries taken or refreshed in this generation, as counted so far: each search thread
    // counts its own and adds them in (a helper at its polls and at its end, the main thread
    // before each hashfull line), so that no probe or store writes a line every thread shares.
    std::atomic<int> used;
};

extern TransTable trans_table;
// Set by the driver for tiny endings: every write overwrites without depth tests.
extern bool tt_always_replace;

// Entry count and index mask for a "Hash" size in megabytes (below 4 counts as 16).
void tt_size_for(int hash_mb, uint32_t* entry_count, uint32_t* index_mask);
void tt_init(TransTable* table = &trans_table);
// What a resize asked for ("Hash", below 4 taken as 16) and the megabytes of table it holds
// now (0: none); reduced when that is less than the asked size gives.
struct TableSize {
    int asked_mb;
    int held_mb;
    bool reduced;
};
// Reads "Hash" and allocates the table at that size, emptied. When memory does not allow it,
// the largest of its half, quarter, ... down to 4 MB that can be had; when none can be, the
// table held stays as it is. The new table is allocated before the old one is released.
TableSize tt_resize(TransTable* table = &trans_table);
void tt_free(TransTable* table = &trans_table);
// Empties every entry; a large table is emptied by the search pool's threads together.
void tt_clear(TransTable* table = &trans_table);
void tt_set_generation(TransTable* table, int generation);
void tt_next_generation(TransTable* table = &trans_table);
double tt_hashfull(const TransTable* table = &trans_table);

// The entry of the board's position, or nullptr. A hit writes the table's current generation
// into the entry (so that it survives replacement).
const TransEntry* tt_probe(const Board* board);
// Starts loading the board's cluster into the cache, for a probe soon after; touches nothing.
// A cluster starts at any entry: its four entries may span two cache lines.
inline void tt_prefetch(const Board* board) {
    if (trans_table.entries == nullptr) return;
    const TransEntry* cluster = trans_table.entries + (uint32_t(board->key) & trans_table.index_mask);
    __builtin_prefetch(cluster);
    __builtin_prefetch(cluster + 3);
}
// The move of an entry. Other threads may be rewriting the entry meanwhile: the move can
// belong to another position, and every user tests it for pseudo-legality first.
inline Move tt_entry_move(const TransEntry* entry) { return Move(entry->move); }
Move tt_probe_move(const Board* board);
// Usable bounds of an entry for a node of this depth and ply (-30000/30000 if not).
void tt_bounds(const TransEntry* entry, int depth, int ply, int* lower, int* upper);
// lower/upper already converted by score_to_tt, or -30000/30000 for none. Takes or refreshes an
// entry of the position's cluster; an entry new to this generation raises *fresh, the storing
// thread's own count, which tt_add_used later adds to the table's.
void tt_store(const Board* board, Move move, int depth, int lower, int upper, int* fresh);
// The same, counted straight into the table (tests, tools, the rare store outside the nodes).
void tt_store(const Board* board, Move move, int depth, int lower, int upper);
// Adds a thread's count of new entries to the table's and empties it.
inline void tt_add_used(TransTable* table, int* fresh) {
    if (*fresh == 0) return;
    table->used.fetch_add(*fresh, std::memory_order_relaxed);
    *fresh = 0;
}
// Writes each move of a 0-terminated line as the table move of its position.
void tt_store_pv(Board* board, const Move* pv);

inline int score_to_tt(int score, int ply) {
    if (score < -MATE_BOUND) return score - ply;
    if (score > MATE_BOUND) return score + ply;
    return score;
}
inline int score_from_tt(int score, int ply) {
    if (score < -MATE_BOUND) return score + ply;
    if (score > MATE_BOUND) return score - ply;
    return score;
}
