// Sixteen threads onto tables nobody has probed yet: after a fresh syzygy_set_path every
// thread starts at the same moment on the same and on different positions (each probe may
// also open the tables its captures lead into), many times over; every answer must equal
// the one-thread answer. A prober that sets tables up lazily without a lock loses tables,
// reads half-built ones or crashes here; the run is a child process with a deadline, so a
// crash or a hang fails this test alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/board_test_util.h"
#include "eval/syzygy.h"

namespace {

const std::string TABLES = std::string(CORVANE_TEST_DATA) + "/syzygy";
constexpr int THREADS = 16;
constexpr int ROUNDS = 40;

uint64_t next_random(uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// Positions of the test tables reached by random walks of moves that keep the material,
// clock reset so that the WDL tables answer.
std::vector<Board> walk_positions(int per_start) {
    const char* starts[] = {
        "8/8/3k4/8/2R5/8/3K4/6r1 w - - 0 1",  // KRvKR: captures lead into KRvK
        "8/8/3k4/8/2Q5/8/3K4/8 b - - 0 1",    "8/8/3k4/8/2R5/8/3K4/8 w - - 0 1",
        "8/8/3k4/8/8/4P3/3K4/8 w - - 0 1",    "8/8/8/4k3/8/2B5/3K4/8 b - - 0 1",
        "8/8/8/4k3/8/2N5/3K4/8 w - - 0 1",    "8/3k4/8/8/3r4/8/4K3/4R3 b - - 0 1",
    };
    std::vector<Board> out;
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    for (const char* fen : starts) {
        Board board = board_at(fen);
        for (int i = 0; i < per_start; i++) {
            MoveList legal;
            generate_legal(&legal, &board);
            Move quiet[MAX_MOVES];
            int count = 0;
            for (int k = 0; k < legal.count; k++) {
                Board after = board;
                MoveUndo undo;
                make_move(&after, legal.moves[k], &undo);
                if (bit_count(after.occupied) == bit_count(board.occupied) && move_kind(legal.moves[k]) != MOVE_PROMOTION &&
                    count_legal_moves(&after) > 0)
                    quiet[count++] = legal.moves[k];
            }
            if (count == 0) break;
            MoveUndo undo;
            make_move(&board, quiet[next_random(seed) % count], &undo);
            board.fifty = 0;
            board.history_count = 0;
            out.push_back(board);
        }
    }
    return out;
}

// Mismatches against the one-thread answers over all rounds; -1 if the tables did not load.
int stress(const std::vector<Board>& positions) {
    syzygy_set_path(TABLES.c_str());
    if (syzygy_largest < 4) return -1;
    std::vector<int> expected;
    for (const Board& b : positions) {
        expected.push_back(syzygy_probe_wdl(&b));
        if (expected.back() == SYZYGY_FAILED) return -1;
    }
    int mismatches = 0;
    const int n = int(positions.size());
    for (int round = 0; round < ROUNDS; round++) {
        syzygy_set_path("");
        syzygy_set_path(TABLES.c_str());  // every table untouched again
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::vector<int>> got(THREADS, std::vector<int>(n));
        std::vector<std::thread> pool;
        for (int t = 0; t < THREADS; t++) {
            pool.emplace_back([&, t]() {
                ready++;
                while (!go.load(std::memory_order_acquire)) {
                }
                // Even threads all start on the first position, odd ones each on its own.
                const int first = (t % 2 == 0) ? 0 : (t * n) / THREADS;
                for (int k = 0; k < n; k++) {
                    const int i = (first + k) % n;
                    got[t][i] = syzygy_probe_wdl(&positions[i]);
                }
            });
        }
        while (ready.load() < THREADS) std::this_thread::yield();
        go.store(true, std::memory_order_release);
        for (std::thread& th : pool) th.join();
        for (int t = 0; t < THREADS; t++)
            for (int i = 0; i < n; i++) mismatches += got[t][i] != expected[i];
    }
    return mismatches;
}

TEST(SyzygyThreads, SixteenThreadsOnUntouchedTables) {
    board_test_tables();
    const std::vector<Board> positions = walk_positions(30);
    ASSERT_GT(positions.size(), 150u);
    EXPECT_EXIT(
        {
            alarm(120);  // a hang ends the child, and fails the test
            const int mismatches = stress(positions);
            std::fprintf(stderr, "stress: %d answers differ from one thread\n", mismatches);
            std::fflush(stderr);
            std::_Exit(mismatches == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "stress: 0 answers differ");
}

}  // namespace
