// A table file's header and its compressed data. Values are stored in blocks of canonical
// Huffman codes whose symbols each stand for a run of values built by recursive pairing; a
// sparse index finds the block of an index. Every offset is checked against the mapped
// size, here when the header is read and again on every read of a block: a damaged file
// gives "cannot read", never a read outside the mapping.
#include <cstring>

#include "eval/syzygy_internal.h"

namespace {

// Turns the bytes of a mapped table file into TbPairs records, and later turns an index into the
// value stored for it. tb_file_parse drives one Reader from front to back and notes where each
// section starts. Per sub-table it calls tb_groups_set, whose count of positions sizes_read then
// needs to size the sparse index. sizes_read builds the code bounds, and symbol_lengths works out
// how far symbols expand. tb_decompress only reads these results, so it must run only after a
// parse that returned true.
constexpr uint8_t WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr uint8_t DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};

// A cursor over the file that fails, and stays failed, once it would pass the end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool bad;

    bool has(size_t bytes) {
        // Compares with the bytes left, not at + bytes, which could wrap for a huge count; at >
        // size is tested first so that the subtraction cannot wrap either.
        if (bad || at > size || bytes > size - at) bad = true;
        return !bad;
    }
    // A failed read gives 0 and leaves the cursor where it is, so a caller can read several fields
    // in a row and test bad once before using them.
    uint8_t u8() {
        if (!has(1)) return 0;
        return data[at++];
    }
    uint32_t u16() {
        if (!has(2)) return 0;
        const uint32_t v = data[at] | uint32_t(data[at + 1]) << 8;
        at += 2;
        return v;
    }
    uint32_t u32() {
        if (!has(4)) return 0;
        uint32_t v = 0;
        for (int i = 3; i >= 0; i--) v = v << 8 | data[at + size_t(i)];
        at += 4;
        return v;
    }
    // Moves on by count * width bytes, without overflow.
    void skip(uint64_t count, uint64_t width) {
        if (bad) return;
        // Bounds the product by size + 1, so it cannot overflow; has() then makes the exact test.
        // With size 100 and width 6 the limit is a count of 16.
        if (width != 0 && count > (uint64_t(size) + 1) / width) {
            bad = true;
            return;
        }
        if (has(size_t(count * width))) at += size_t(count * width);
    }
    void align(size_t to) {
        const size_t rest = at % to;
        if (rest != 0) skip(to - rest, 1);
    }
};

inline uint32_t le16(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }
inline uint32_t le32(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A tree entry packs two 12-bit numbers into three bytes: 0x34 0x12 0x56 gives left 0x234 and
// right 0x561.
inline uint32_t tree_left(const uint8_t* lr) { return lr[0] | uint32_t(lr[1] & 0xF) << 8; }
inline uint32_t tree_right(const uint8_t* lr) { return (lr[1] >> 4) | uint32_t(lr[2]) << 4; }
// A right half of this value marks a leaf, whose left half is then the stored value itself and not
// a symbol.
constexpr uint32_t TREE_LEAF = 0xFFF;

// How many values each symbol expands into, less one. False for a tree that is cyclic,
// points past its symbols or expands too far.
bool symbol_lengths(const uint8_t* tree, TbPairs* d) {
    const uint32_t n = d->symbols;
    d->symlen.assign(n, 0);
    // The generator pairs symbols made before: in the usual order one pass does.
    bool forward = true;
    for (uint32_t s = 0; s < n && forward; s++) {
        const uint8_t* lr = tree + 3 * size_t(s);
        const uint32_t right = tree_right(lr);
        if (right == TREE_LEAF) continue;
        const uint32_t left = tree_left(lr);
        // A pair's values are those of both halves: two leaves (0 and 0) give 1, meaning two
        // values. A child not yet computed gives 256, which no uint8_t holds, and so ends this
        // pass.
        const int length = left < s && right < s ? d->symlen[left] + d->symlen[right] + 1 : 256;
        if (length > 255) forward = false;
        else d->symlen[s] = uint8_t(length);
    }
    if (forward) return true;
    // Starts again depth first, with its own stack so that a long chain of pairs does not deepen
    // the call stack. A pair is visited first to push its children, then to add up their lengths.
    d->symlen.assign(n, 0);
    std::vector<uint8_t> state(n, 0);  // 0 new, 1 on the path, 2 done
    std::vector<uint32_t> stack;
    stack.reserve(3 * size_t(n) + 1);
    for (uint32_t root = 0; root < n; root++) {
        if (state[root] == 2) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            const uint32_t s = stack.back();
            const uint8_t* lr = tree + 3 * size_t(s);
            if (state[s] == 2) {
                stack.pop_back();
                continue;
            }
            const uint32_t right = tree_right(lr);
            if (right == TREE_LEAF) {
                d->symlen[s] = 0;
                state[s] = 2;
                stack.pop_back();
                continue;
            }
            const uint32_t left = tree_left(lr);
            if (left >= n || right >= n) return false;
            if (state[s] == 0) {
                state[s] = 1;
                for (const uint32_t child : {left, right}) {
                    if (state[child] == 1) return false;  // a cycle
                    if (state[child] == 0) stack.push_back(child);
                }
                continue;
            }
            if (state[left] != 2 || state[right] != 2) return false;
            const int length = d->symlen[left] + d->symlen[right] + 1;
            if (length > 255) return false;
            d->symlen[s] = uint8_t(length);
            state[s] = 2;
            stack.pop_back();
        }
    }
    return true;
}

// The sizes and code tables of one sub-table.
bool sizes_read(Reader* r, TbPairs* d) {
    d->flags = r->u8();
    // A sub-table of one value has just that byte after its flags. The zero counts make its later
    // sections take no bytes.
    if (d->flags & TB_PAIRS_SINGLE) {
        d->single = 1;
        d->single_value = r->u8();
        d->blocks = d->block_lengths = d->sparse_count = 0;
        d->span = 1;
        return !r->bad;
    }
    d->single = 0;
    const int block_bits = r->u8();
    const int span_bits = r->u8();
    const int padding = r->u8();
    d->blocks = r->u32();
    const int max_len = r->u8();
    d->min_len = r->u8();
    if (r->bad || block_bits < 3 || block_bits > 24 || span_bits < 1 || span_bits > 40) return false;
    // The refill in tb_decompress relies on codes of at most 32 bits, and a shortest length of 1
    // keeps its shift by 64 - len below 64.
    if (d->min_len < 1 || max_len < d->min_len || max_len > 32) return false;
    d->block_size = uint64_t(1) << block_bits;
    d->span = uint64_t(1) << span_bits;
    d->sparse_count = (d->positions + d->span - 1) / d->span;
    // The padding adds lengths that have no block behind them; tb_decompress refuses to end on
    // one.
    d->block_lengths = d->blocks + uint64_t(padding);

    // Canonical code bounds by code length l (min_len..max_len): a code of length l, padded
    // to 64 bits, lies in base[l] .. base[l - 1] - 1; base[max_len] is 0, which ends the
    // length search of every code.
    const int min_len = d->min_len;
    if (!r->has(2 * size_t(max_len - min_len + 1))) return false;
    const uint8_t* lowest = r->data + r->at;
    d->base.assign(size_t(max_len) + 1, 0);
    d->lowest.assign(size_t(max_len) + 1, 0);
    for (int l = min_len; l <= max_len; l++) d->lowest[size_t(l)] = uint16_t(le16(lowest + 2 * (l - min_len)));
    // Works down from the longest length. Lengths 1..2 with lowest[1] = 2 and lowest[2] = 0 give
    // base[1] = (0 + 2 - 0) / 2 = 1, padded below to 1 << 63. A buffer starting with bit 1 is then
    // symbol 2, 00 is symbol 0 and 01 is symbol 1.
    for (int l = max_len - 1; l >= min_len; l--) {
        const uint64_t sum = d->base[size_t(l) + 1] + d->lowest[size_t(l)];
        const uint64_t low_next = d->lowest[size_t(l) + 1];
        if (sum < low_next) return false;
        d->base[size_t(l)] = (sum - low_next) / 2;
        // Once padded, a shorter length's bound must not lie below a longer one's, or codes of the
        // longer length would be taken for the shorter.
        if (d->base[size_t(l)] * 2 < d->base[size_t(l) + 1]) return false;
    }
    for (int l = min_len; l <= max_len; l++) d->base[size_t(l)] <<= 64 - l;
    // The largest symbol any code can name: the symbol table is padded to it, so that the
    // decoding loop needs no check per symbol (a padded symbol is refused at its end).
    uint64_t largest = 0;
    for (int l = min_len; l <= max_len; l++) {
        const uint64_t top = l == min_len ? ~uint64_t(0) : d->base[size_t(l) - 1];
        if (l > min_len && top <= d->base[size_t(l)]) continue;  // no code of this length
        const uint64_t last = l == min_len ? top : top - 1;
        const uint64_t sym = d->lowest[size_t(l)] + ((last - d->base[size_t(l)]) >> (64 - l));
        if (sym > largest) largest = sym;
    }
    if (largest > 0xFFFF) return false;
    r->skip(uint64_t(max_len - min_len + 1), 2);
    d->symbols = r->u16();
    d->btree = r->at;
    if (r->bad || d->symbols == 0 || !r->has(3 * size_t(d->symbols))) return false;
    if (!symbol_lengths(r->data + d->btree, d)) return false;
    if (largest >= d->symbols) d->symlen.resize(size_t(largest) + 1, 0);
    // An odd count of 3-byte entries is followed by one more byte, which keeps the next sub-table
    // on an even offset: 5 symbols take 16 bytes.
    r->skip(3 * uint64_t(d->symbols) + (d->symbols & 1), 1);
    return !r->bad;
}

}  // namespace

bool tb_file_parse(const TbTable* table, TbFile* file, bool dtz) {
    Reader r{file->data, file->size, 0, false};
    if (file->size < 16 + 5 || std::memcmp(file->data, dtz ? DTZ_MAGIC : WDL_MAGIC, 4) != 0) return false;
    r.at = 4;
    const uint8_t flags = r.u8();
    const bool split = table->key != table->key2;
    if (bool(flags & 2) != bool(table->has_pawns)) return false;
    if (!dtz && bool(flags & 1) != split) return false;
    const int sides = !dtz && split ? 2 : 1;
    const int files = table->has_pawns ? 4 : 1;
    const bool both_pawns = table->has_pawns && table->pawns[1] > 0;

    for (int f = 0; f < files; f++) {
        const uint8_t first = r.u8();
        // The filler gives order[1] = 15, a place that the loop in tb_groups_set does not reach.
        const uint8_t second = both_pawns ? r.u8() : uint8_t(0xFF);
        const int order[2][2] = {{first & 0xF, second & 0xF}, {first >> 4, second >> 4}};
        for (int k = 0; k < table->men; k++) {
            const uint8_t codes = r.u8();
            // One byte lists the man at place k for both sides: 0xE6 is 6 (white king) for side 0
            // and 14 (black king) for side 1.
            for (int i = 0; i < sides; i++) file->parts[i][f].pieces[k] = uint8_t(i ? codes >> 4 : codes & 0xF);
        }
        if (r.bad) return false;
        for (int i = 0; i < sides; i++) {
            TbPairs* d = &file->parts[i][f];
            // The men listed must be this table's, with the leading pawns first.
            TbPosition men;
            tb_position_clear(&men);
            int kings[2] = {0, 0};
            for (int k = 0; k < table->men; k++) {
                const uint8_t code = d->pieces[k];
                const int type = code & 7;
                if (type < TB_PAWN || type > TB_KING || (code & ~(TB_BLACK | 7))) return false;
                if (type == TB_KING) kings[code >> 3]++;
                else tb_position_put(&men, k, code);
            }
            if (kings[0] != 1 || kings[1] != 1 || tb_material(&men) != table->key) return false;
            if (table->has_pawns && (d->pieces[0] & 7) != TB_PAWN) return false;
            if (!tb_groups_set(table, d, order[i], f)) return false;
        }
    }
    r.align(2);
    // Each section is stored for all files and sides before the next one starts, so the loops from
    // here on must stay separate and in this order.
    for (int f = 0; f < files; f++)
        for (int i = 0; i < sides; i++)
            if (!sizes_read(&r, &file->parts[i][f])) return false;
    if (dtz) {
        for (int f = 0; f < files; f++) {
            TbPairs* d = &file->parts[0][f];
            std::memset(d->map_at, 0, sizeof d->map_at);
            if (!(d->flags & TB_DTZ_MAPPED)) continue;
            if (d->flags & TB_DTZ_WIDE) {
                r.align(2);
                for (int i = 0; i < 4; i++) {
                    d->map_at[i] = r.at;
                    const uint32_t n = r.u16();
                    r.skip(n, 2);
                }
            } else {
                for (int i = 0; i < 4; i++) {
                    d->map_at[i] = r.at;
                    const uint32_t n = r.u8();
                    r.skip(n, 1);
                }
            }
        }
        r.align(2);
    }
    for (int f = 0; f < files; f++)
        for (int i = 0; i < sides; i++) {
            TbPairs* d = &file->parts[i][f];
            d->sparse = r.at;
            r.skip(d->sparse_count, 6);
        }
    for (int f = 0; f < files; f++)
        for (int i = 0; i < sides; i++) {
            TbPairs* d = &file->parts[i][f];
            d->block_length = r.at;
            r.skip(d->block_lengths, 2);
        }
    for (int f = 0; f < files; f++)
        for (int i = 0; i < sides; i++) {
            TbPairs* d = &file->parts[i][f];
            r.align(64);
            d->data = r.at;
            if (d->blocks != 0 && d->block_size > (uint64_t(r.size) + 1) / d->blocks) return false;
            r.skip(d->blocks, d->block_size);
        }
    // Covers each skip since the sizes were read; the offsets noted above may be used only when
    // this gives true.
    return !r.bad;
}

int tb_decompress(const TbFile* file, const TbPairs* d, uint64_t index) {
    if (d->single) return d->single_value;
    const uint8_t* data = file->data;
    const size_t size = file->size;
    const uint64_t k = index / d->span;
    if (k >= d->sparse_count) return -1;
    const uint8_t* entry = data + d->sparse + 6 * k;  // inside: checked when the header was read
    uint64_t block = le32(entry);
    // Entry k describes the middle of its span, hence the shift by span / 2. With span 256, index
    // 1000 lies in span 3 at 232, so 104 values after the point the entry names; index 800 lies 96
    // before it.
    int64_t offset = int64_t(le16(entry + 4)) + int64_t(index % d->span) - int64_t(d->span / 2);
    const uint8_t* lengths = data + d->block_length;
    if (block >= d->block_lengths) return -1;
    // Stored lengths are one less than the number of values: offset -46 with 79 stored for the
    // block before becomes 34 in that block.
    while (offset < 0) {
        if (block == 0) return -1;
        block--;
        offset += int64_t(le16(lengths + 2 * block)) + 1;
    }
    for (;;) {
        if (block >= d->block_lengths) return -1;
        const int64_t length = le16(lengths + 2 * block);
        if (offset <= length) break;
        offset -= length + 1;
        block++;
    }
    if (block >= d->blocks) return -1;

    size_t at = d->data + size_t(block * d->block_size);
    if (at + 8 > size) return -1;
    // Loaded big-endian so that the first bit of the stream is the top bit, which lets codes be
    // compared with the padded bounds as plain numbers.
    uint64_t buffer = uint64_t(be32(data + at)) << 32 | be32(data + at + 4);
    at += 8;
    int bits = 64;
    const uint8_t* tree = data + d->btree;
    const uint64_t* base = d->base.data();
    const uint16_t* lowest = d->lowest.data();
    const uint8_t* symlen = d->symlen.data();
    const int min_len = d->min_len;
    uint32_t sym;
    for (;;) {
        int len = min_len;
        while (buffer < base[len]) len++;
        sym = lowest[len] + uint32_t((buffer - base[len]) >> (64 - len));
        if (offset < int64_t(symlen[sym]) + 1) break;
        offset -= int64_t(symlen[sym]) + 1;
        buffer <<= len;
        bits -= len;
        // Keeps at least 33 unread bits before each search, enough for the longest code. With 30
        // bits left, bits becomes 62 and the new word is shifted by 2 to sit right below them.
        if (bits <= 32) {
            if (at + 4 > size) return -1;
            bits += 32;
            buffer |= uint64_t(be32(data + at)) << (64 - bits);
            at += 4;
        }
    }
    if (sym >= d->symbols) return -1;
    // Walks down the pairing to a single value. With a left half of 2 values, offset 3 goes to the
    // right half as offset 1.
    while (d->symlen[sym] != 0) {
        const uint8_t* lr = tree + 3 * size_t(sym);
        const uint32_t left = tree_left(lr);
        if (offset < int64_t(d->symlen[left]) + 1) {
            sym = left;
        } else {
            offset -= int64_t(d->symlen[left]) + 1;
            sym = tree_right(lr);
        }
    }
    return int(tree_left(tree + 3 * size_t(sym)));
}
