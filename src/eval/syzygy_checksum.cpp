// The Syzygy file checksum: CityHash v1.1 (Pike and Alakuijala), its 128-bit hash and its
// CRC-based 256-bit hash, exactly as the table generator computes them. The CRC is CRC-32C
// without inversion, the processor's crc32 instruction where the build may use it, a
// slicing-by-8 table otherwise; both give the same bits.
#include "eval/syzygy_checksum.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE4_2__) && defined(__x86_64__)
#include <nmmintrin.h>
#define SYZYGY_CRC_INSTRUCTION 1
#endif

// The load helpers copy file bytes straight into integers, so a big-endian host would build
// byte-swapped words and no digest would match.
static_assert(std::endian::native == std::endian::little,
              "the hash reads words in the files' little-endian order");

namespace {

// These multipliers are part of the hash definition: changing a single bit of one changes the
// checksums and stored ones stop matching.
constexpr uint64_t K0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t K1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t K2 = 0x9ae16a3b2f90404fULL;
constexpr uint64_t K3 = 0xc949d7c7509e6557ULL;
constexpr uint64_t K_MUL = 0x9ddfea08eb382d69ULL;

inline uint64_t load64(const uint8_t* p) {
    uint64_t value;
    // Callers pass arbitrary byte offsets, so the word is copied out instead of read through a
    // cast pointer, which would be undefined for unaligned addresses.
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Right rotation; a shift of 0 leaves the value as it is.
inline uint64_t rotate(uint64_t value, int shift) {
    // Shifting a 64-bit value left by 64 is undefined, hence the separate case for 0; shift must
    // stay within 0..63.
    return shift == 0 ? value : (value >> shift) | (value << (64 - shift));
}

inline uint64_t shift_mix(uint64_t value) { return value ^ (value >> 47); }

// 128 bits to 64, Murmur-style.
inline uint64_t hash16(uint64_t low, uint64_t high) {
    uint64_t a = (low ^ high) * K_MUL;
    a ^= a >> 47;
    uint64_t b = (high ^ a) * K_MUL;
    b ^= b >> 47;
    return b * K_MUL;
}

struct Pair {
    uint64_t first;
    uint64_t second;
};

// Each length class reads words that may overlap, so all bytes count and none outside the input is
// touched: 11 bytes give words at 0 and 3, 5 bytes give half-words at 0 and 1. With length 0, s is
// not read and may be null.
uint64_t hash_up_to_16(const uint8_t* s, uint64_t length) {
    if (length > 8) {
        const uint64_t a = load64(s);
        const uint64_t b = load64(s + length - 8);
        return hash16(a, rotate(b + length, int(length))) ^ b;
    }
    if (length >= 4) {
        const uint64_t a = load32(s);
        return hash16(length + (a << 3), load32(s + length - 4));
    }
    if (length > 0) {
        // First, middle and last byte cover lengths 1 to 3: for 3 they are s[0], s[1], s[2]; for 1
        // all three are s[0].
        const uint32_t y = uint32_t(s[0]) + (uint32_t(s[length >> 1]) << 8);
        const uint32_t z = uint32_t(length) + (uint32_t(s[length - 1]) << 2);
        return shift_mix(y * K2 ^ z * K3) * K2;
    }
    return K2;
}

// 16 bytes of state from 32 bytes at s and two seeds.
inline Pair weak_hash32(const uint8_t* s, uint64_t a, uint64_t b) {
    const uint64_t w = load64(s), x = load64(s + 8), y = load64(s + 16), z = load64(s + 24);
    a += w;
    b = rotate(b + a + z, 21);
    const uint64_t c = a;
    a += x;
    a += y;
    b += rotate(a, 44);
    return {a + z, b + c};
}

// The 128-bit hash of fewer than 128 bytes.
Pair city_murmur(const uint8_t* s, uint64_t length, Pair seed) {
    uint64_t a = seed.first, b = seed.second, c, d;
    if (length <= 16) {
        a = shift_mix(a * K1) * K1;
        c = b * K1 + hash_up_to_16(s, length);
        // Eight bytes are loaded only if present; shorter input reuses c, which already depends on
        // it.
        d = shift_mix(a + (length >= 8 ? load64(s) : c));
    } else {
        // The final 16 bytes enter through c and d before the loop, which therefore may stop short
        // of the end. For 40 bytes the loop reads 0..31 and these two loads read 24..39.
        c = hash16(load64(s + length - 8) + K1, a);
        d = hash16(b + length, c + load64(s + length - 16));
        a += d;
        // Signed on purpose: when length is no multiple of 16 the counter ends below zero (20
        // bytes: 4, then -12), where an unsigned one would wrap and the loop would run on.
        int64_t left = int64_t(length) - 16;
        do {
            a ^= shift_mix(load64(s) * K1) * K1;
            a *= K1;
            b ^= a;
            c ^= shift_mix(load64(s + 8) * K1) * K1;
            c *= K1;
            d ^= c;
            s += 16;
            left -= 16;
        } while (left > 0);
    }
    a = hash16(a, c);
    b = hash16(d, b);
    return {a ^ b, hash16(b, a)};
}

// One 64-byte step of the long 128-bit hash; x and z change places at its end.
inline void city_step(const uint8_t* s, uint64_t& x, uint64_t& y, uint64_t& z, Pair& v, Pair& w) {
    // The statement order is part of the hash: y must use the old v, and both weak hashes the old
    // w. Reads exactly s[0..63].
    x = rotate(x + y + v.first + load64(s + 8), 37) * K1;
    y = rotate(y + v.second + load64(s + 48), 42) * K1;
    x ^= w.second;
    y += v.first + load64(s + 40);
    z = rotate(z + w.first, 33) * K1;
    v = weak_hash32(s, v.second * K1, x + w.first);
    w = weak_hash32(s + 32, z + w.second, y + load64(s + 16));
    const uint64_t swap = z;
    z = x;
    x = swap;
}

Pair city_hash128_seeded(const uint8_t* s, uint64_t length, Pair seed) {
    if (length < 128) return city_murmur(s, length, seed);
    // Takes the full length, before the loop below reduces it to the tail's.
    uint64_t x = seed.first, y = seed.second, z = length * K1;
    Pair v, w;
    v.first = rotate(y ^ K1, 49) * K1 + load64(s);
    v.second = rotate(v.first, 42) * K1 + load64(s + 8);
    w.first = rotate(y + z, 35) * K1 + x;
    w.second = rotate(x + load64(s + 88), 53) * K1;
    do {
        city_step(s, x, y, z, v, w);
        city_step(s + 64, x, y, z, v, w);
        s += 128;
        length -= 128;
    } while (length >= 128);
    x += rotate(v.first + z, 49) * K0;
    z += rotate(w.first, 37) * K0;
    // The tail, up to four blocks of 32 bytes counted back from the end (they may reach
    // into bytes already hashed).
    for (uint64_t done = 0; done < length;) {
        done += 32;
        y = rotate(x + y, 42) * K0 + v.second;
        w.first += load64(s + length - done + 16);
        x = x * K0 + w.first;
        z += w.second + load64(s + length - done);
        w.second += v.first;
        v = weak_hash32(s + length - done, v.first + z, v.second);
    }
    x = hash16(x, v.first);
    y = hash16(y + z, w.first);
    return {hash16(x + v.second, w.second) + y, hash16(x + w.second, y + v.second)};
}

Pair city_hash128(const uint8_t* s, uint64_t length) {
    // The first 16 bytes become the seed and only the rest is hashed as data.
    if (length >= 16) return city_hash128_seeded(s + 16, length - 16, {load64(s) ^ K3, load64(s + 8)});
    // For 8 to 15 bytes the whole input goes into the seed as two overlapping words (10 bytes:
    // words at 0 and 2). The null pointer is never read, since the length passed is 0.
    if (length >= 8)
        return city_hash128_seeded(nullptr, 0, {load64(s) ^ (length * K0), load64(s + length - 8) ^ K1});
    return city_hash128_seeded(s, length, {K0, K1});
}

// ---- CRC-32C of one 64-bit word, no inversion before or after ----

constexpr uint32_t CRC32C_POLYNOMIAL = 0x82F63B78u;  // reflected Castagnoli polynomial

constexpr std::array<std::array<uint32_t, 256>, 8> crc_tables() {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ CRC32C_POLYNOMIAL : c >> 1;
        tables[0][n] = c;
    }
    // Each table extends the previous one by a zero byte, so table 0 must be complete before this
    // loop starts.
    for (int k = 1; k < 8; k++)
        for (int n = 0; n < 256; n++)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}
// [k][byte]: the CRC of the byte followed by k zero bytes.
constexpr auto CRC_TABLES = crc_tables();

// Only the low 32 bits of crc take part and the result's upper 32 bits are zero, in both variants;
// the final mixing in crc256_long relies on this.
inline uint64_t crc_word(uint64_t crc, uint64_t word) {
#ifdef SYZYGY_CRC_INSTRUCTION
    return _mm_crc32_u64(crc, word);
#else
    const uint64_t x = uint32_t(crc) ^ word;
    const auto& t = CRC_TABLES;
    // The lowest byte comes first in the stream and has seven bytes after it, so it uses table 7;
    // the highest has none and uses table 0.
    return t[7][x & 0xFF] ^ t[6][(x >> 8) & 0xFF] ^ t[5][(x >> 16) & 0xFF] ^
           t[4][(x >> 24) & 0xFF] ^ t[3][(x >> 32) & 0xFF] ^ t[2][(x >> 40) & 0xFF] ^
           t[1][(x >> 48) & 0xFF] ^ t[0][x >> 56];
#endif
}

// ---- the 256-bit hash ----

struct Crc256State {
    // a to e and t are the rotating data lanes; f to j are running CRCs, one for each of a to e.
    uint64_t a, b, c, d, e, f, g, h, i, j, t;
};

// One 40-byte step; the rotations of the odd steps differ by one bit (flip = 1).
inline void crc256_step(Crc256State& st, const uint8_t* s, uint64_t multiplier, int flip) {
    // Every lane takes its neighbour's value from before the step, so the assignments must run in
    // this order; the old a is kept because it reaches e only through t, one step later.
    const uint64_t old_a = st.a;
    st.a = rotate(st.b, 41 ^ flip) * multiplier + load64(s);
    st.b = rotate(st.c, 27 ^ flip) * multiplier + load64(s + 8);
    st.c = rotate(st.d, 41 ^ flip) * multiplier + load64(s + 16);
    st.d = rotate(st.e, 33 ^ flip) * multiplier + load64(s + 24);
    st.e = rotate(st.t, 25 ^ flip) * multiplier + load64(s + 32);
    st.t = old_a;
    st.f = crc_word(st.f, st.a);
    st.g = crc_word(st.g, st.b);
    st.h = crc_word(st.h, st.c);
    st.i = crc_word(st.i, st.d);
    st.j = crc_word(st.j, st.e);
}

// At least 240 bytes.
void crc256_long(const uint8_t* s, uint64_t length, uint32_t seed, uint64_t out[4]) {
    Crc256State st{};
    st.a = load64(s + 56) + K0;
    st.b = load64(s + 96) + K0;
    st.c = out[0] = hash16(st.b, length);
    st.d = out[1] = load64(s + 120) * K0 + length;
    st.e = load64(s + 184) + seed;
    st.f = seed;
    st.t = st.c + st.d;
    // Must be at least 1, or the countdown below would wrap. A full chunk of 16777216 bytes gives
    // 69905 rounds and leaves 16 bytes, so the last partial step rereads 24 bytes.
    uint64_t rounds = length / 240;
    length -= rounds * 240;
    do {
        for (int k = 0; k < 3; k++) {
            crc256_step(st, s, 1, 1);
            crc256_step(st, s + 40, K0, 0);
            s += 80;
        }
    } while (--rounds > 0);
    for (; length >= 40; length -= 40, s += 40) crc256_step(st, s, K0, 0);
    // A last partial step takes the final 40 bytes, part of them hashed already.
    if (length > 0) crc256_step(st, s + length - 40, K0, 0);

    uint64_t a = st.a, b = st.b, c = st.c, d = st.d, e = st.e;
    uint64_t f = st.f, g = st.g, h = st.h, i = st.i, j = st.j;
    // CRC values fill only the low half, so adding i shifted by 32 joins two of them in one word
    // without a carry. This has to happen before i is changed below.
    j += i << 32;
    a = hash16(a, j);
    h += g << 32;
    b += h;
    c = hash16(c, f) + i;
    d = hash16(d, e + out[0]);
    j += e;
    i += hash16(h, st.t);
    e = hash16(a, d) + j;
    f = hash16(b, c) + a;
    g = hash16(j, i) + c;
    out[0] = e + f + g + h;
    a = shift_mix((a + g) * K0) * K0 + b;
    // Adds to the starting value stored in out[1] above, so this must not become a plain
    // assignment.
    out[1] += a + out[0];
    a = shift_mix(a * K0) * K0 + c;
    out[2] = a + out[1];
    a = shift_mix((a + e) * K0) * K0;
    out[3] = a + out[2];
}

void crc256(const uint8_t* s, uint64_t length, uint64_t out[4]) {
    if (length >= 240) {
        crc256_long(s, length, 0, out);
        return;
    }
    // Short input: zero-padded to 240 bytes, its length folded into the seed.
    uint8_t padded[240] = {};
    // The guard keeps a null s with length 0 away from memcpy.
    if (length > 0) std::memcpy(padded, s, length);
    // The seed tells inputs apart that pad to the same 240 bytes, such as one with and one without
    // a trailing zero byte.
    crc256_long(padded, 240, ~uint32_t(length), out);
}

void crc128(const uint8_t* s, uint64_t length, uint64_t out[2]) {
    // With 32 bytes per digest, up to 28 chunks (896 bytes) take the first path and 29 (928 bytes)
    // the CRC-based one.
    if (length <= 900) {
        const Pair hash = city_hash128(s, length);
        out[0] = hash.first;
        out[1] = hash.second;
        return;
    }
    uint64_t wide[4];
    crc256(s, length, wide);
    out[0] = wide[2];
    out[1] = wide[3];
}

}  // namespace

bool syzygy_checksum_layout(uint64_t file_size, uint64_t* hashed_size) {
    // Also rejects sizes below 16, so the subtraction cannot wrap: 80 gives 64 hashed bytes, 16
    // gives 0, 10 fails and leaves hashed_size unwritten.
    if (file_size % 64 != SYZYGY_CHECKSUM_BYTES) return false;
    *hashed_size = file_size - SYZYGY_CHECKSUM_BYTES;
    return true;
}

uint64_t syzygy_checksum_chunk_count(uint64_t hashed_size) {
    // Rounds up, so one full chunk plus 64 bytes counts as 2.
    return (hashed_size + SYZYGY_CHECKSUM_CHUNK - 1) / SYZYGY_CHECKSUM_CHUNK;
}

void syzygy_checksum_chunk(const uint8_t* data, uint64_t length, uint64_t digest[4]) {
    crc256(data, length, digest);
}

void syzygy_checksum_combine(const uint64_t* digests, uint64_t count, uint64_t checksum[2]) {
    crc128(reinterpret_cast<const uint8_t*>(digests), 32 * count, checksum);
}

void syzygy_checksum_stored(const uint8_t* data, uint64_t size, uint64_t checksum[2]) {
    checksum[0] = load64(data + size - 16);
    checksum[1] = load64(data + size - 8);
}

bool syzygy_checksum_matches(const uint8_t* data, uint64_t size) {
    uint64_t hashed;
    // A layout that passes guarantees size >= 16, which reading the stored words below depends on.
    if (data == nullptr || !syzygy_checksum_layout(size, &hashed)) return false;
    const uint64_t count = syzygy_checksum_chunk_count(hashed);
    constexpr uint64_t ON_STACK = 256;  // 4 GB of file
    uint64_t stack_digests[ON_STACK * 4] = {};
    std::vector<uint64_t> heap_digests;
    uint64_t* digests = stack_digests;
    if (count > ON_STACK) {
        // Resized once, before its address is taken; growing the vector later would leave digests
        // dangling.
        heap_digests.resize(count * 4);
        digests = heap_digests.data();
    }
    for (uint64_t chunk = 0; chunk < count; chunk++) {
        const uint64_t start = chunk * SYZYGY_CHECKSUM_CHUNK;
        // Only the last chunk can be shorter, and it is never empty because count was rounded up
        // from hashed.
        const uint64_t length = hashed - start < SYZYGY_CHECKSUM_CHUNK ? hashed - start : SYZYGY_CHECKSUM_CHUNK;
        syzygy_checksum_chunk(data + start, length, digests + 4 * chunk);
    }
    uint64_t computed[2], stored[2];
    syzygy_checksum_combine(digests, count, computed);
    syzygy_checksum_stored(data, size, stored);
    return computed[0] == stored[0] && computed[1] == stored[1];
}
