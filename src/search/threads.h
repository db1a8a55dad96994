// The threads of a search: the pool of resident threads that run the workers, and the
// parallel search ("Threads") on them, with what the threads share while they search (a stop
// flag, summed counts, the limits, the depths completed, the root moves being searched).
#pragma once
#include <cstdint>
#include "search/worker.h"

// ---------------------------------------------------------------------------
// The pool (pool.cpp): resident threads, asleep between jobs, each with its worker record
// ---------------------------------------------------------------------------
constexpr int THREADS_MAX = 256;

// Brings the pool to `threads` threads (the main thread included, clamped to 1 ..
// THREADS_MAX): helpers beyond it are joined, new ones started, each with its own worker.
// Returns the threads the pool now has; a system that refuses threads leaves fewer.
int search_pool_resize(int threads);
// Ends a search in progress, then joins every helper and frees their workers ("quit", end
// of input).
void search_pool_shutdown();
// Threads in the pool, the main thread included.
int search_pool_size();
// Runs fn(index, count, context) on `count` threads of the pool at once (the main thread
// being index 0) and returns when every call has returned.
void search_pool_run(int count, void (*fn)(int index, int count, void* context), void* context);
// The worker of thread `index` (0: the main thread's, search_main).
SearchWorker* search_pool_worker(int index);
// Starts fn(index, count, context) on helpers 1 .. count - 1 (count from 2 to the pool's size)
// and returns at once; the caller runs its own part, then search_pool_wait waits until every
// helper has returned.
void search_pool_start(int count, void (*fn)(int index, int count, void* context), void* context);
void search_pool_wait();

// ---------------------------------------------------------------------------
// The parallel search (threads.cpp): helpers on the main thread's root, one shared table
// ---------------------------------------------------------------------------
// Wakes the first threads - 1 helpers (clamped to the pool's size) on the root position and its
// ordered moves; returns the number of threads now searching, the main thread included.
int search_helpers_start(int threads, const Board* root, const MoveList* root_moves);
// Tells every helper to stop and waits until each is back asleep; their nodes stay counted.
void search_helpers_stop();
// Before each search: the helpers' counts of the last search no longer count.
void search_helpers_forget();
// The main thread has completed this depth: helpers go on from the next one.
void search_helpers_depth_done(int depth);
// A helper's poll: publishes its node count, reads the shared limits, and throws
// SearchAbandon once told to stop (or once the search's hard limits have passed).
void search_helper_poll(SearchWorker* w);
// The main thread's poll: true (and remembered) when a helper has completed this depth
// (2 or more) or a deeper one; the main thread then leaves its own iteration.
bool search_helpers_overtake(int depth);
// Whether the last abandon of the main thread's iteration was such an overtaking; clears it.
bool search_helpers_overtaken();
// The deepest line a helper has completed in this search, copied; returns its depth.
int search_helpers_take_result(MultiPvSlot* slot, int* seldepth);
// Whether a helper has completed a root line in this search.
bool search_helpers_line_completed();
// Whether the helpers have been told to stop (a helper saw a limit pass).
bool search_helpers_stopping();
// The main thread's poll: its node count and the limits as they stand now (a "ponderhit"
// changes them) made visible to the helpers' polls.
void search_helpers_publish_limits(SearchWorker* w);
// Root moves being searched by some thread, for threads that search the same depth: a
// thread that finds a later root move busy leaves it to the end of its list, so that the
// threads spread over different moves. Off (never busy) with one thread.
bool search_root_move_busy(Move move, int depth);
void search_root_move_enter(Move move, int depth);
void search_root_move_leave(Move move, int depth);
// Tablebase hits of this search's helpers, as last published by them.
int64_t search_helpers_tablebase_hits();
// Nodes of this search over all threads (the main thread's own until helpers report).
int64_t search_nodes_total();
// Threads whose nodes count in this search, the main thread included.
int search_threads_counted();
