// Transposition table: clusters of four 16-byte entries, aged per search.
#include <cstdlib>
#include "platform/platform.h"
#include "search/search.h"
#include "base/base.h"

TransTable trans_table;
bool tt_always_replace = false;

namespace {

constexpr int CLUSTER = 4;
constexpr int DEPTH_NONE = -128;
constexpr int DEPTH_PV = -127;

inline uint32_t key_lock(uint64_t key) { return uint32_t(key >> 32); }

inline TransEntry* cluster_of(const TransTable* table, uint64_t key) {
    return table->entries + (uint32_t(key) & table->index_mask);
}

void entry_empty(TransEntry* e, int generation) {
    e->lock = 0;
    e->move = 0;
    e->depth = DEPTH_NONE;
    e->generation = uint8_t(generation);
    e->move_draft = DEPTH_NONE;
    e->lower_depth = DEPTH_NONE;
    e->upper_depth = DEPTH_NONE;
    e->padding = 0;
    e->lower_value = -MATE_VALUE;
    e->upper_value = MATE_VALUE;
}

// Oldest generation first, then the shallowest; the first entry on ties.
TransEntry* choose_victim(TransTable* table, TransEntry* cluster) {
    TransEntry* victim = cluster;
    int best = table->generation_age[cluster->generation & 15] * 256 - cluster->depth;
    for (int i = 1; i < CLUSTER; i++) {
        TransEntry* e = cluster + i;
        int value = table->generation_age[e->generation & 15] * 256 - e->depth;
        if (value > best) {
            best = value;
            victim = e;
        }
    }
    return victim;
}

// Stamps an entry found for the position; one of an earlier generation is new to this one.
inline void refresh_hit(TransTable* table, TransEntry* e, int* fresh) {
    if (e->generation != table->generation) {
        *fresh += 1;
        e->generation = uint8_t(table->generation);
    }
}

// A table without entries (before the first resize) answers every probe with a miss.
inline bool table_ready(const TransTable* table) { return table->entries != nullptr; }

}  // namespace

void tt_size_for(int hash_mb, uint32_t* entry_count, uint32_t* index_mask) {
    if (hash_mb < 4) hash_mb = 16;
    if (hash_mb > 1024) hash_mb = 1024;
    uint64_t bytes = uint64_t(hash_mb) << 20;
    uint64_t p = 1;
    while (p <= bytes) p <<= 1;  // smallest power of two strictly above
    *index_mask = uint32_t(p / 32 - 1);
    *entry_count = uint32_t(p / 32 + 3);
}

void tt_init(TransTable* table) {
    table->entries = nullptr;
    table->entry_count = 0;
    table->index_mask = 0;
    tt_clear(table);
}

namespace {

// The table size in megabytes that a "Hash" value gives when memory allows.
int full_megabytes(int hash_mb) {
    uint32_t count = 0, mask = 0;
    tt_size_for(hash_mb, &count, &mask);
    return int((uint64_t(mask) + 1) * sizeof(TransEntry) >> 20);
}

int held_megabytes(const TransTable* table) {
    if (table->entries == nullptr) return 0;
    return int((uint64_t(table->index_mask) + 1) * sizeof(TransEntry) >> 20);
}

void install(TransTable* table, TransEntry* entries, uint32_t count, uint32_t mask) {
    platform_large_free(table->entries);
    table->entries = entries;
    table->entry_count = count;
    table->index_mask = mask;
    tt_clear(table);
}

}  // namespace

TableSize tt_resize(TransTable* table) {
    int asked = option_int("Hash");
    if (asked < 4) asked = 16;
    TableSize result{asked, 0, false};
    // The large-table allocator (huge pages where granted), not the fatal one: a size the
    // machine cannot give must not end the engine. The new table is had before the old one goes, so a failure keeps it.
    for (int mb = full_megabytes(asked); mb >= 4; mb /= 2) {
        uint32_t count = 0, mask = 0;
        tt_size_for(mb, &count, &mask);
        if (table->entries != nullptr && count == table->entry_count) {
            tt_clear(table);  // the size held already: no second table needed
            break;
        }
        auto* entries = static_cast<TransEntry*>(platform_large_alloc(size_t(count) * sizeof(TransEntry)));
        if (entries == nullptr && table->entries != nullptr && count < table->entry_count) {
            // Smaller than the table held: its memory makes room for this one.
            tt_free(table);
            entries = static_cast<TransEntry*>(platform_large_alloc(size_t(count) * sizeof(TransEntry)));
        }
        if (entries != nullptr) {
            install(table, entries, count, mask);
            break;
        }
    }
    result.held_mb = held_megabytes(table);
    result.reduced = result.held_mb < full_megabytes(asked);
    return result;
}

void tt_free(TransTable* table) {
    platform_large_free(table->entries);
    table->entries = nullptr;
    table->entry_count = 0;
    table->index_mask = 0;
}

namespace {
// One thread's share of emptying a table.
void clear_slice(int index, int count, void* context) {
    TransTable* table = static_cast<TransTable*>(context);
    const uint64_t n = table->entry_count;
    const uint32_t begin = uint32_t(n * uint64_t(index) / uint64_t(count));
    const uint32_t end = uint32_t(n * uint64_t(index + 1) / uint64_t(count));
    for (uint32_t i = begin; i < end; i++) entry_empty(table->entries + i, 0);
}
// Below this many entries (16 MB) one thread empties the table faster than waking others.
constexpr uint32_t PARALLEL_CLEAR_ENTRIES = 1u << 20;
}  // namespace

void tt_clear(TransTable* table) {
    tt_set_generation(table, 0);
    if (table->entries == nullptr) return;
    // A large table is emptied by every thread of the pool at once.
    const int threads = table->entry_count >= PARALLEL_CLEAR_ENTRIES ? search_pool_size() : 1;
    search_pool_run(threads, clear_slice, table);
}

void tt_set_generation(TransTable* table, int generation) {
    table->generation = generation & 15;
    for (int d = 0; d < 16; d++) table->generation_age[d] = (table->generation - d) & 15;
    table->used.store(0, std::memory_order_relaxed);
}

void tt_next_generation(TransTable* table) { tt_set_generation(table, (table->generation + 1) & 15); }

double tt_hashfull(const TransTable* table) {
    if (table->entry_count == 0) return 0.0;
    return double(unsigned(table->used.load(std::memory_order_relaxed))) / double(table->entry_count) * 1000.0;
}

const TransEntry* tt_probe(const Board* board) {
    TransTable* table = &trans_table;
    if (!table_ready(table)) return nullptr;
    uint32_t lock = key_lock(board->key);
    TransEntry* cluster = cluster_of(table, board->key);
    for (int i = 0; i < CLUSTER; i++) {
        TransEntry* e = cluster + i;
        if (e->lock == lock) {
            e->generation = uint8_t(table->generation);
            return e;
        }
    }
    return nullptr;
}

Move tt_probe_move(const Board* board) {
    const TransEntry* e = tt_probe(board);
    return e ? tt_entry_move(e) : 0;
}

void tt_bounds(const TransEntry* entry, int depth, int ply, int* lower, int* upper) {
    int lower_depth = entry->lower_depth;
    int upper_depth = entry->upper_depth;
    if (entry->lower_value > MATE_BOUND) lower_depth = depth;
    if (entry->upper_value < -MATE_BOUND) upper_depth = depth;
    *lower = lower_depth >= depth ? score_from_tt(entry->lower_value, ply) : -MATE_VALUE;
    *upper = upper_depth >= depth ? score_from_tt(entry->upper_value, ply) : MATE_VALUE;
}

void tt_store(const Board* board, Move move, int depth, int lower, int upper, int* fresh) {
    TransTable* table = &trans_table;
    if (!table_ready(table)) return;
    // Entries hold 8-bit depths; the search never goes near the limit.
    if (depth > 127) depth = 127;
    uint32_t lock = key_lock(board->key);
    TransEntry* cluster = cluster_of(table, board->key);
    for (int i = 0; i < CLUSTER; i++) {
        TransEntry* e = cluster + i;
        if (e->lock != lock) continue;
        refresh_hit(table, e, fresh);
        bool always = tt_always_replace;
        if (always || e->depth < depth) e->depth = int8_t(depth);
        if (move != 0 && (always || e->move_draft <= depth)) {
            e->move_draft = int8_t(depth);
            e->move = uint16_t(move);
        }
        if (lower > -MATE_VALUE && (always || e->lower_depth <= depth)) {
            e->lower_depth = int8_t(depth);
            e->lower_value = int16_t(lower);
        }
        if (upper < MATE_VALUE && (always || e->upper_depth <= depth)) {
            e->upper_depth = int8_t(depth);
            e->upper_value = int16_t(upper);
        }
        return;
    }
    TransEntry* e = choose_victim(table, cluster);
    // Replacing an entry of this generation leaves the count as it is.
    if (e->generation != table->generation) *fresh += 1;
    e->lock = lock;
    e->generation = uint8_t(table->generation);
    e->depth = int8_t(depth);
    e->move = uint16_t(move);
    e->move_draft = int8_t(move != 0 ? depth : DEPTH_NONE);
    e->lower_value = int16_t(lower);
    e->lower_depth = int8_t(lower == -MATE_VALUE ? DEPTH_NONE : depth);
    e->upper_value = int16_t(upper);
    e->upper_depth = int8_t(upper == MATE_VALUE ? DEPTH_NONE : depth);
}

void tt_store(const Board* board, Move move, int depth, int lower, int upper) {
    int fresh = 0;
    tt_store(board, move, depth, lower, upper, &fresh);
    tt_add_used(&trans_table, &fresh);
}

void tt_store_pv(Board* board, const Move* pv) {
    if (!table_ready(&trans_table)) return;
    // Iterative over the line: play it out, then write from the deepest position back.
    MoveUndo undo[MAX_PLY];
    int n = 0;
    while (n < MAX_PLY && move_is_real(pv[n])) {
        make_move(board, pv[n], &undo[n]);
        n++;
    }
    for (int i = n - 1; i >= 0; i--) {
        unmake_move(board, pv[i], &undo[i]);
        // No bounds, and a draft below every searched one: a move found by the search stays.
        tt_store(board, pv[i], DEPTH_PV, -MATE_VALUE, MATE_VALUE);
    }
}
