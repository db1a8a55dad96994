// The checksum at the end of every Syzygy table file (the generator appends it and its
// checker verifies it): the file's bytes are hashed in 16 MB chunks (CityHashCrc256, a
// 32-byte digest each), the chunk digests one after another are hashed again (CityHashCrc128),
// and the 16-byte result is appended, so a table file is 16 bytes longer than a multiple of 64.
// Offers: the check of a whole file in memory, and its parts for callers that read a file
// in pieces (large files, 32-bit builds). Every function is pure: it reads only the bytes
// it is given, writes only its outputs and keeps no state, so any thread may call it.
#pragma once
#include <cstdint>

// Bytes per hashed chunk; every chunk but the file's last has exactly this length.
constexpr uint64_t SYZYGY_CHECKSUM_CHUNK = uint64_t(1) << 24;
// Bytes of the checksum stored at the file's end.
constexpr uint64_t SYZYGY_CHECKSUM_BYTES = 16;

// Bytes of a file of file_size that the checksum covers (all but the checksum); false when
// the size cannot be that of a table file with a checksum (not 16 more than a multiple of 64).
bool syzygy_checksum_layout(uint64_t file_size, uint64_t* hashed_size);

// Number of chunks of a file whose hashed part has hashed_size bytes (0 when it has none).
uint64_t syzygy_checksum_chunk_count(uint64_t hashed_size);

// The 32-byte digest of one chunk (length bytes at data; length > 0), as four words.
void syzygy_checksum_chunk(const uint8_t* data, uint64_t length, uint64_t digest[4]);

// The file's checksum from its chunk digests in file order (count of them, 4 words each),
// as the two little-endian words the file stores.
void syzygy_checksum_combine(const uint64_t* digests, uint64_t count, uint64_t checksum[2]);

// The two words stored at the end of a file (reads the last 16 of size bytes; size >= 16).
void syzygy_checksum_stored(const uint8_t* data, uint64_t size, uint64_t checksum[2]);

// True when the whole file (size bytes at data, e.g. mapped) has a valid layout and its
// stored checksum equals the one computed over its bytes. Reads every byte once; keeps the
// chunk digests on the stack for files up to 4 GB and allocates them above that.
bool syzygy_checksum_matches(const uint8_t* data, uint64_t size);
