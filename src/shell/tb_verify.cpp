// tb verify: checks every Syzygy file of a folder list against the checksum embedded at its
// end. In the engine itself (`corvane_x64 tb verify`) so that users of the packages, which
// carry no corvane_tool, can check downloaded tables; corvane_tool calls the same code.
// Files are read in 16 MB pieces (the checksum's own chunks), so any file size works on any
// build; the pieces of all files are shared out over threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "eval/syzygy_checksum.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

enum FileState { FILE_GOOD, FILE_UNREADABLE, FILE_BAD_SIZE, FILE_MISMATCH };

struct TableFile {
    std::string path;
    uint64_t size = 0;
    uint64_t hashed = 0;  // bytes under the checksum
    uint64_t first_piece = 0;
    uint64_t pieces = 0;
    std::atomic<bool> unreadable{false};
    uint64_t stored[2] = {0, 0};
};

struct Piece {
    TableFile* file;
    uint64_t chunk;
};


bool table_extension(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".rtbw" || ext == ".rtbz";
}

// Reads one chunk (and, for a file's last chunk, the stored checksum after it) and hashes it.
void hash_piece(const Piece& piece, std::vector<uint8_t>& buffer, uint64_t* digest) {
    TableFile& file = *piece.file;
    const uint64_t start = piece.chunk * SYZYGY_CHECKSUM_CHUNK;
    const uint64_t length = std::min(SYZYGY_CHECKSUM_CHUNK, file.hashed - start);
    const bool last = piece.chunk + 1 == file.pieces;
    std::ifstream in(file.path, std::ios::binary);
    in.seekg(std::streamoff(start));
    const uint64_t wanted = length + (last ? SYZYGY_CHECKSUM_BYTES : 0);
    in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(wanted));
    if (!in || uint64_t(in.gcount()) != wanted) {
        file.unreadable = true;
        return;
    }
    if (length > 0) syzygy_checksum_chunk(buffer.data(), length, digest);
    if (last) syzygy_checksum_stored(buffer.data(), wanted, file.stored);
}

struct Work {
    std::vector<Piece>* pieces;
    std::vector<uint64_t>* digests;  // four words a piece
    std::atomic<size_t> next;        // the next piece to take
};

void hash_pieces(void* arg) {
    Work& work = *static_cast<Work*>(arg);
    std::vector<uint8_t> buffer(SYZYGY_CHECKSUM_CHUNK + SYZYGY_CHECKSUM_BYTES);
    for (size_t p = work.next++; p < work.pieces->size(); p = work.next++)
        hash_piece((*work.pieces)[p], buffer, &(*work.digests)[4 * p]);
}

int run_verify(int argc, char** argv, const char* program) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s %s\n", program, TB_VERIFY_USAGE);
        return 2;
    }
    int threads = std::max(1, std::min(16, platform_processor_count()));
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 == argc || std::strcmp(argv[i], "--threads") != 0 || std::atoi(argv[i + 1]) < 1) {
            std::fprintf(stderr, "usage: %s %s\n", program, TB_VERIFY_USAGE);
            return 2;
        }
        threads = std::min(64, std::atoi(argv[i + 1]));
    }
    const auto started = std::chrono::steady_clock::now();

    std::vector<std::unique_ptr<TableFile>> files;
    int missing_folders = 0;
    for (const std::string& folder : tb_folder_list(argv[1])) {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) {
            std::printf("%s: no such folder\n", folder.c_str());
            missing_folders++;
            continue;
        }
        std::vector<std::string> names;
        for (const auto& entry : it)
            if (table_extension(entry.path())) names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            auto file = std::make_unique<TableFile>();
            file->path = name;
            files.push_back(std::move(file));
        }
    }

    // Sizes first: a file whose size cannot carry a checksum is bad without reading it.
    std::vector<Piece> pieces;
    std::vector<FileState> states(files.size(), FILE_GOOD);
    for (size_t f = 0; f < files.size(); f++) {
        TableFile& file = *files[f];
        std::error_code error;
        if (!fs::is_regular_file(file.path, error)) {
            states[f] = FILE_UNREADABLE;
            continue;
        }
        file.size = fs::file_size(file.path, error);
        if (error) {
            states[f] = FILE_UNREADABLE;
            continue;
        }
        if (!syzygy_checksum_layout(file.size, &file.hashed)) {
            states[f] = FILE_BAD_SIZE;
            continue;
        }
        file.first_piece = pieces.size();
        // A file with nothing under its checksum still needs one read, of the checksum.
        file.pieces = std::max<uint64_t>(1, syzygy_checksum_chunk_count(file.hashed));
        for (uint64_t c = 0; c < file.pieces; c++) pieces.push_back({&file, c});
    }

    std::vector<uint64_t> digests(4 * pieces.size());
    Work work{&pieces, &digests, {0}};
    // The platform's threads, not std::thread: the Windows builds' run-time has none. This
    // thread works too, so a thread the system refuses only slows the check down.
    const int used = int(std::min<size_t>(size_t(threads), std::max<size_t>(1, pieces.size())));
    std::vector<PlatformThread> pool(size_t(used - 1));
    std::vector<bool> running(pool.size());
    for (size_t t = 0; t < pool.size(); t++) running[t] = platform_thread_start(&pool[t], hash_pieces, &work, 1 << 20);
    hash_pieces(&work);
    for (size_t t = 0; t < pool.size(); t++)
        if (running[t]) platform_thread_join(&pool[t]);

    int bad = 0;
    uint64_t bytes = 0;
    for (size_t f = 0; f < files.size(); f++) {
        TableFile& file = *files[f];
        if (states[f] == FILE_GOOD) {
            if (file.unreadable) {
                states[f] = FILE_UNREADABLE;
            } else {
                uint64_t computed[2];
                syzygy_checksum_combine(&digests[4 * file.first_piece], syzygy_checksum_chunk_count(file.hashed),
                                        computed);
                if (computed[0] != file.stored[0] || computed[1] != file.stored[1]) states[f] = FILE_MISMATCH;
            }
        }
        bytes += file.size;
        switch (states[f]) {
            case FILE_GOOD: break;
            case FILE_UNREADABLE: std::printf("%s: damaged, cannot be read\n", file.path.c_str()); break;
            case FILE_BAD_SIZE:
                std::printf("%s: damaged, its size %llu is not that of a table file\n", file.path.c_str(),
                            (unsigned long long)file.size);
                break;
            case FILE_MISMATCH: std::printf("%s: damaged, checksum does not match\n", file.path.c_str()); break;
        }
        bad += states[f] != FILE_GOOD;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("tb verify: %zu files, %.1f MB, %d damaged, %.2f s, %d thread%s\n", files.size(), bytes / 1e6,
                bad, seconds, used, used == 1 ? "" : "s");
    if (files.empty()) std::printf("tb verify: no table files found\n");
    return bad > 0 || files.empty() || missing_folders > 0 ? 1 : 0;
}

}  // namespace

int tb_verify_command(int argc, char** argv, const char* program) { return run_verify(argc, argv, program); }

std::vector<std::string> tb_folder_list(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(PLATFORM_PATH_SEPARATOR, start);
        const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) out.push_back(folder);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}
