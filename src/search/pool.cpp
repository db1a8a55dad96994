// The resident pool of search threads: helpers started when "Threads" changes (or at the
// first search) and kept asleep on one condition between jobs, each with its own worker
// record and evaluation caches. A job is a function run on threads 0 .. count - 1 at once,
// the calling (main) thread being 0: the parallel search is one job, emptying a large table
// another. The pool knows nothing of the search.
#include <cstdlib>
#include <new>

#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "base/base.h"

namespace {

// The search to the last ply needs about 2 MB of stack. With hundreds of threads a 32-bit
// process may run out of address space: the pool then keeps the threads that did start.
constexpr size_t HELPER_STACK_BYTES = size_t(8) << 20;

// A helper thread and what it owns.
struct PoolThread {
    PlatformThread thread;
    SearchWorker worker;
    EvalCaches caches;
    int index;              // 1 .. THREADS_MAX - 1
    uint64_t generation;    // the last job it has taken
    bool quit;              // leave at the next wake-up
};

struct PoolJob {
    void (*fn)(int index, int count, void* context);
    int count;
    void* context;
};

// Everything below `monitor` is read and written under it, except `threads` and `size`,
// which only the main thread changes (and only while no job runs).
struct Pool {
    PlatformMonitor monitor;
    bool ready;                         // monitor initialised
    PoolThread* threads[THREADS_MAX];   // [0] unused: the main thread
    int size;                           // threads, the main thread included
    uint64_t generation;                // raised for each job
    PoolJob job;
    int busy;                           // helpers still running the current job
};

Pool pool = {{}, false, {}, 1, 0, {nullptr, 0, nullptr}, 0};

void pool_init() {
    if (pool.ready) return;
    platform_monitor_init(&pool.monitor);
    pool.ready = true;
}

void pool_thread_main(void* arg) {
    auto* t = static_cast<PoolThread*>(arg);
    platform_monitor_lock(&pool.monitor);
    for (;;) {
        while (t->generation == pool.generation && !t->quit) platform_monitor_wait(&pool.monitor);
        if (t->quit) break;
        t->generation = pool.generation;
        const PoolJob job = pool.job;
        if (t->index >= job.count) continue;
        platform_monitor_unlock(&pool.monitor);
        job.fn(t->index, job.count, job.context);
        platform_monitor_lock(&pool.monitor);
        if (--pool.busy == 0) platform_monitor_broadcast(&pool.monitor);
    }
    platform_monitor_unlock(&pool.monitor);
}

void pool_thread_free(PoolThread* t) {
    eval_caches_free(&t->caches);
    t->~PoolThread();
    free(t);
}

}  // namespace

int search_pool_resize(int threads) {
    if (threads < 1) threads = 1;
    if (threads > THREADS_MAX) threads = THREADS_MAX;
    pool_init();
    if (threads < pool.size) {
        platform_monitor_lock(&pool.monitor);
        for (int k = threads; k < pool.size; k++) pool.threads[k]->quit = true;
        platform_monitor_broadcast(&pool.monitor);
        platform_monitor_unlock(&pool.monitor);
        for (int k = threads; k < pool.size; k++) {
            PoolThread* t = pool.threads[k];
            platform_thread_join(&t->thread);
            platform_monitor_destroy(&t->worker.result_lock);
            pool_thread_free(t);
            pool.threads[k] = nullptr;
        }
        pool.size = threads;
    }
    int refused = 0;
    while (pool.size < threads) {
        // Zeroed by calloc rather than by a constructor: the half megabyte of terms is then
        // not touched before the thread evaluates.
        void* memory = calloc(1, sizeof(PoolThread));
        if (memory == nullptr) {
            refused = 1;
            break;
        }
        auto* t = new (memory) PoolThread;
        if (!eval_caches_make(&t->caches)) {
            pool_thread_free(t);
            refused = 1;
            break;
        }
        t->index = pool.size;
        t->worker.index = pool.size;
        t->worker.eval = &t->caches;
        t->worker.poll = search_helper_poll;
        platform_monitor_init(&t->worker.result_lock);
        platform_monitor_lock(&pool.monitor);
        t->generation = pool.generation;  // no job taken yet
        platform_monitor_unlock(&pool.monitor);
        if (!platform_thread_start(&t->thread, pool_thread_main, t, HELPER_STACK_BYTES)) {
            platform_monitor_destroy(&t->worker.result_lock);
            pool_thread_free(t);
            refused = 1;
            break;
        }
        pool.threads[pool.size++] = t;
    }
    if (refused) send_line("info string %d of %d threads started", pool.size, threads);
    return pool.size;
}

int search_pool_size() { return pool.size; }

SearchWorker* search_pool_worker(int index) { return index == 0 ? &search_main : &pool.threads[index]->worker; }

void search_pool_start(int count, void (*fn)(int, int, void*), void* context) {
    pool_init();
    platform_monitor_lock(&pool.monitor);
    pool.job = PoolJob{fn, count, context};
    pool.busy = count - 1;
    pool.generation++;
    platform_monitor_broadcast(&pool.monitor);
    platform_monitor_unlock(&pool.monitor);
}

void search_pool_wait() {
    pool_init();
    platform_monitor_lock(&pool.monitor);
    while (pool.busy > 0) platform_monitor_wait(&pool.monitor);
    platform_monitor_unlock(&pool.monitor);
}

void search_pool_run(int count, void (*fn)(int, int, void*), void* context) {
    if (count > pool.size) count = pool.size;
    if (count < 1) count = 1;
    if (count > 1) search_pool_start(count, fn, context);
    fn(0, count, context);
    if (count > 1) search_pool_wait();
}
