// The table set: which tables a folder list holds, each file mapped and its header read
// when "SyzygyPath" is set, and the lookup by material. The set changes only while no
// search runs (the shell takes "setoption" only when idle), so the probes read it without a
// lock; what a probe may change is a file's "damaged" flag, an atomic.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/base.h"
#include "eval/syzygy.h"
#include "eval/syzygy_checksum.h"
#include "eval/syzygy_internal.h"
#include "platform/platform.h"

namespace {

constexpr int NAME_SIZE = 16;  // "KQRBNvKQRBN" and its end

struct TableSet {
    std::vector<std::unique_ptr<TbTable>> tables;
    std::vector<int> slots;  // open addressing by material code: a table's number, -1 empty
    std::vector<uint32_t> slot_keys;
    uint32_t mask = 0;
};
TableSet set;

inline uint32_t slot_of(uint32_t key, uint32_t mask) { return (key * 0x9E3779B1u >> 7) & mask; }

void slot_add(uint32_t key, int table) {
    uint32_t s = slot_of(key, set.mask);
    while (set.slots[s] >= 0) {
        if (set.slot_keys[s] == key) return;
        s = (s + 1) & set.mask;
    }
    set.slots[s] = table;
    set.slot_keys[s] = key;
}

// A table name: K, its men, 'v', K, the other side's; at most seven men in all.
bool table_name_valid(const char* name, size_t length) {
    if (length < 4 || length >= NAME_SIZE || name[0] != 'K') return false;
    int men = 0, separators = 0;
    for (size_t i = 0; i < length; i++) {
        const char c = name[i];
        if (c == 'v') {
            separators++;
            if (i + 1 >= length || name[i + 1] != 'K') return false;
        } else if (strchr("KQRBNP", c) != nullptr) {
            men++;
        } else {
            return false;
        }
    }
    return separators == 1 && men <= SYZYGY_MEN_MAX;
}

}  // namespace

void tb_table_describe(TbTable* t, const char* name) {
    snprintf(t->name, sizeof t->name, "%s", name);
    int counts[2][7] = {};
    int side = 0;
    for (const char* p = name; *p; p++) {
        if (*p == 'v') {
            side = 1;
            continue;
        }
        const int type = int(strchr(" PNBRQK", *p) - " PNBRQK");
        counts[side][type]++;
    }
    t->key = t->key2 = 0;
    t->men = 0;
    t->unique_pieces = 0;
    for (int c = 0; c < 2; c++)
        for (int type = TB_PAWN; type <= TB_KING; type++) {
            t->men = uint8_t(t->men + counts[c][type]);
            if (type == TB_KING) continue;
            t->key += uint32_t(counts[c][type]) << (16 * c + 3 * (type - 1));
            t->key2 += uint32_t(counts[c][type]) << (16 * (1 - c) + 3 * (type - 1));
            if (counts[c][type] == 1) t->unique_pieces = 1;
        }
    const int white_pawns = counts[0][TB_PAWN], black_pawns = counts[1][TB_PAWN];
    t->has_pawns = white_pawns + black_pawns > 0;
    // With pawns on both sides the side with fewer leads (it compresses better).
    const bool white_leads = black_pawns == 0 || (white_pawns > 0 && black_pawns >= white_pawns);
    t->pawns[0] = uint8_t(white_leads ? white_pawns : black_pawns);
    t->pawns[1] = uint8_t(white_leads ? black_pawns : white_pawns);
}

namespace {

// ---- the census of a folder list ----

struct Census {
    std::vector<std::string> names;     // distinct table names with a WDL file
    std::vector<std::string> wdl_path;  // by name: the first folder's file
    std::vector<std::string> dtz_path;
    std::string folder;
    std::string blocking;  // a table name that is no regular file (a pipe, a device), or ""
};

int census_index(Census* c, const std::string& name) {
    for (size_t i = 0; i < c->names.size(); i++)
        if (c->names[i] == name) return int(i);
    c->names.push_back(name);
    c->wdl_path.emplace_back();
    c->dtz_path.emplace_back();
    return int(c->names.size() - 1);
}

void census_add(const char* entry, void* context) {
    Census* c = static_cast<Census*>(context);
    const size_t length = strlen(entry);
    if (length < 6) return;
    const bool wdl = strcmp(entry + length - 5, ".rtbw") == 0;
    if (!wdl && strcmp(entry + length - 5, ".rtbz") != 0) return;
    const size_t stem = length - 5;
    if (!table_name_valid(entry, stem)) return;
#if defined(_WIN32)
    const std::string path = c->folder + "\\" + entry;
#else
    const std::string path = c->folder + "/" + entry;
#endif
    // Opening a name that would block the read (a named pipe, a device) could hang the
    // engine: such a name keeps the whole path out.
    if (!platform_regular_file(path.c_str())) {
        if (c->blocking.empty()) c->blocking = path;
        return;
    }
    const int i = census_index(c, std::string(entry, stem));
    std::string& slot = wdl ? c->wdl_path[size_t(i)] : c->dtz_path[size_t(i)];
    if (slot.empty()) slot = path;  // the same table in two folders: the first counts
}

void census_take(Census* c, const char* path) {
    const char* p = path;
    for (;;) {
        const char* end = strchr(p, PLATFORM_PATH_SEPARATOR);
        const size_t length = end ? size_t(end - p) : strlen(p);
        if (length > 0 && length < 4096) {
            c->folder.assign(p, length);
            platform_directory_each(c->folder.c_str(), census_add, c);
        }
        if (end == nullptr) break;
        p = end + 1;
    }
}

const char* path_shown(const std::string& path, char* buffer, size_t size) {
    // A path too long to be one can still be named, but not at full length.
    if (path.size() <= 200) return path.c_str();
    snprintf(buffer, size, "%.200s...", path.c_str());
    return buffer;
}

const char* file_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Address space a build may give to tables: a 32-bit process keeps room for its hash table.
constexpr uint64_t MAP_BUDGET = sizeof(void*) == 4 ? uint64_t(1200) << 20 : ~uint64_t(0);

struct Loading {
    uint64_t mapped;
    int skipped;
    std::string skipped_names;
};

// Maps a file; false (with the file left unused) when it cannot be.
bool file_map(TbFile* file, const std::string& path, Loading* loading) {
    file->data = nullptr;
    file->size = 0;
    file->damaged.store(false, std::memory_order_relaxed);
    size_t size = 0;
    const uint8_t* data = platform_map_file(path.c_str(), &size);
    if (data != nullptr && loading->mapped + size > MAP_BUDGET) {
        platform_unmap_file(data, size);
        data = nullptr;
    }
    if (data == nullptr) {
        // Present but not mappable: on 32-bit builds the address space runs out first.
        loading->skipped++;
        if (loading->skipped_names.size() < 1000) loading->skipped_names += std::string(" ") + file_name(path);
        return false;
    }
    file->data = data;
    file->size = size;
    loading->mapped += size;
    return true;
}

// Files up to this size are checked against their embedded checksum when loaded (every
// 3-, 4- and 5-men file); larger ones by "corvane_tool tb verify".
constexpr size_t CHECKED_SIZE_MAX = size_t(64) << 20;
constexpr int CHECK_THREADS = 4;

struct CheckJob {
    std::vector<TbFile*> files;
    std::vector<uint8_t> good;
    std::atomic<size_t> next{0};
};

void check_worker(void* context) {
    CheckJob* job = static_cast<CheckJob*>(context);
    for (;;) {
        const size_t i = job->next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job->files.size()) return;
        job->good[i] = syzygy_checksum_matches(job->files[i]->data, job->files[i]->size);
    }
}

// Checks the mapped files of up to CHECKED_SIZE_MAX bytes on several threads; the results
// in job->good, by file.
void files_check(CheckJob* job) {
    job->good.assign(job->files.size(), 1);
    PlatformThread threads[CHECK_THREADS];
    int started = 0;
    while (started < CHECK_THREADS && size_t(started) + 1 < job->files.size() &&
           platform_thread_start(&threads[started], check_worker, job, 256 * 1024))
        started++;
    check_worker(job);
    for (int i = 0; i < started; i++) platform_thread_join(&threads[i]);
}

void file_release(TbFile* file) {
    if (file->data == nullptr) return;
    platform_unmap_file(file->data, file->size);
    file->data = nullptr;
    file->size = 0;
}

void set_clear() {
    for (auto& t : set.tables) {
        file_release(&t->wdl);
        file_release(&t->dtz);
    }
    set.tables.clear();
    set.slots.clear();
    set.slot_keys.clear();
    set.mask = 0;
}

}  // namespace

TbTable* tb_table_find(uint32_t material) {
    if (set.mask == 0) return nullptr;
    for (uint32_t s = slot_of(material, set.mask);; s = (s + 1) & set.mask) {
        const int t = set.slots[s];
        if (t < 0) return nullptr;
        if (set.slot_keys[s] == material) return set.tables[size_t(t)].get();
    }
}

void tb_file_damaged(TbTable* table, TbFile* file) {
    if (file->damaged.exchange(true, std::memory_order_relaxed)) return;
    send_line("info string Syzygy: %s.%s is damaged, not used", table->name, file == &table->wdl ? "rtbw" : "rtbz");
}

void syzygy_set_path(const char* path) {
    const bool had_tables = syzygy_largest > 0;
    syzygy_largest = 0;
    set_clear();
    if (path[0] == '\0' || strcmp(path, "<empty>") == 0) {
        if (had_tables) send_line("info string Syzygy: tables unloaded");
        return;
    }
    char shown[256];
    Census census;
    census_take(&census, path);
    if (!census.blocking.empty()) {
        send_line("info string Syzygy: %s is no regular file, no tables loaded",
                  path_shown(census.blocking, shown, sizeof shown));
        return;
    }
    // Smaller tables first, so that a 32-bit build keeps the ones probed most.
    std::vector<size_t> order(census.names.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return census.names[a].size() != census.names[b].size() ? census.names[a].size() < census.names[b].size()
                                                                 : census.names[a] < census.names[b];
    });
    Loading loading{0, 0, ""};
    std::vector<std::unique_ptr<TbTable>> found;
    for (const size_t i : order) {
        if (census.wdl_path[i].empty()) continue;
        auto t = std::make_unique<TbTable>();
        tb_table_describe(t.get(), census.names[i].c_str());
        if (!file_map(&t->wdl, census.wdl_path[i], &loading)) continue;
        if (!census.dtz_path[i].empty()) file_map(&t->dtz, census.dtz_path[i], &loading);
        found.push_back(std::move(t));
    }
    CheckJob job;
    for (auto& t : found)
        for (TbFile* f : {&t->wdl, &t->dtz})
            if (f->data != nullptr && f->size <= CHECKED_SIZE_MAX) job.files.push_back(f);
    files_check(&job);
    size_t checked = 0;
    int largest = 0;
    for (auto& t : found) {
        for (TbFile* f : {&t->wdl, &t->dtz}) {
            if (f->data == nullptr) continue;
            const bool sum_good = f->size > CHECKED_SIZE_MAX || job.good[checked++];
            if (!sum_good || f->size % 64 != 16 || !tb_file_parse(t.get(), f, f == &t->dtz)) {
                send_line("info string Syzygy: %s.%s is damaged, not used", t->name, f == &t->dtz ? "rtbz" : "rtbw");
                file_release(f);
            }
        }
        if (t->wdl.data == nullptr) {
            file_release(&t->dtz);
            continue;
        }
        largest = std::max(largest, int(t->men));
        set.tables.push_back(std::move(t));
    }
    if (loading.skipped > 0)
        send_line("info string Syzygy: no address space left on this build for %d files:%s%s", loading.skipped,
                  loading.skipped_names.c_str(), loading.skipped_names.size() >= 1000 ? " ..." : "");
    if (set.tables.empty()) {
        send_line("info string Syzygy: no tables found in %s", path_shown(path, shown, sizeof shown));
        return;
    }
    uint32_t slots = 16;
    while (slots < 4 * set.tables.size()) slots *= 2;
    set.mask = slots - 1;
    set.slots.assign(slots, -1);
    set.slot_keys.assign(slots, 0);
    for (size_t i = 0; i < set.tables.size(); i++) {
        slot_add(set.tables[i]->key, int(i));
        slot_add(set.tables[i]->key2, int(i));
    }
    syzygy_largest = largest;
    send_line("info string Syzygy: %d tables found, up to %d men", int(set.tables.size()), largest);
}
