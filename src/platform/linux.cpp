// POSIX side of the platform layer (Linux builds and the tests).
#ifndef _WIN32

#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <poll.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

// Serves the engine's clock, input, memory, file, thread and lock requests through POSIX calls. It
// keeps no state of its own: a thread's body and argument live in the caller's PlatformThread,
// where thread_entry picks them up, and a monitor's mutex and condition are laid over the caller's
// PlatformMonitor storage. Resources are handed out as raw pointers, and the caller gives each
// back through the matching release function.
int64_t platform_wall_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// clock() adds up the time of all threads, so with several busy ones this runs faster than the
// wall clock.
double platform_cpu_seconds() { return double(clock()) / CLOCKS_PER_SEC; }

bool input_pending() {
    // Input already pulled into the C library's buffer would never show on the descriptor.
#if defined(__GLIBC__)
    if (stdin->_IO_read_ptr < stdin->_IO_read_end) return true;
#endif
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0) return false;
    // A hang-up or error counts as input, so that the reader goes on to read and finds the end of
    // the stream.
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

// RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load and not a
// later call.
void* platform_library_open(const char* name) { return dlopen(name, RTLD_NOW); }

void* platform_library_symbol(void* library, const char* name) {
    // dlsym with a null handle can search the whole program on Linux, so null is answered here.
    return library ? dlsym(library, name) : nullptr;
}

void* platform_large_alloc(size_t size) {
    // Huge pages are 2 MB on x86: align to them and ask for them; the kernel may refuse.
    constexpr size_t HUGE_PAGE = size_t(2) << 20;
    // malloc(0) may return null, which callers would take for a lack of memory; one byte avoids
    // that.
    if (size < HUGE_PAGE) return malloc(size == 0 ? 1 : size);
    if (size > SIZE_MAX - HUGE_PAGE) return nullptr;  // the rounding would wrap
    // Rounds up to a multiple of the alignment for aligned_alloc: 3 MB becomes 4 MB.
    const size_t rounded = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    void* memory = aligned_alloc(HUGE_PAGE, rounded);
#ifdef MADV_HUGEPAGE
    if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void platform_large_free(void* memory) { free(memory); }

const uint8_t* platform_map_file(const char* path, size_t* size) {
    *size = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    void* data = MAP_FAILED;
    // The open descriptor is examined, not the path, so the check and the mapping concern the same
    // file. mmap refuses a length of zero.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        uint64_t(info.st_size) <= uint64_t(SIZE_MAX)) {
        data = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (data != MAP_FAILED) *size = size_t(info.st_size);
    }
    close(fd);  // the mapping keeps the file
    // MAP_FAILED is not null, so it has to be translated.
    return data == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(data);
}

void platform_unmap_file(const uint8_t* data, size_t size) {
    if (data != nullptr) munmap(const_cast<uint8_t*>(data), size);
}

bool platform_regular_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The names include "." and "..", and each is valid only during its call: fn must copy what it
// keeps.
bool platform_directory_each(const char* path, void (*fn)(const char* name, void* context), void* context) {
    DIR* directory = opendir(path);
    if (directory == nullptr) return false;
    while (const dirent* entry = readdir(directory)) fn(entry->d_name, context);
    closedir(directory);
    return true;
}

void platform_random_seed(unsigned seed) { srand(seed); }

int platform_random15() { return rand() & 0x7fff; }

static void* thread_entry(void* record) {
    auto* thread = static_cast<PlatformThread*>(record);
    thread->body(thread->arg);
    return nullptr;
}

int platform_processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is unknown.
    return n > 0 ? int(n) : 1;
}

bool platform_thread_start(PlatformThread* thread, void (*body)(void*), void* arg, size_t stack_bytes) {
    // Filled in before pthread_create, because the new thread may read them at once. The handle is
    // stored only afterwards, so the body must not rely on it.
    thread->body = body;
    thread->arg = arg;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t id;
    int r = pthread_create(&id, &attr, thread_entry, thread);
    pthread_attr_destroy(&attr);
    if (r != 0) return false;
    thread->handle = uintptr_t(id);
    return true;
}

void platform_thread_join(PlatformThread* thread) { pthread_join(pthread_t(thread->handle), nullptr); }

namespace {
struct LinuxMonitor {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};
// Stops the build if the system's objects outgrow the opaque storage.
static_assert(sizeof(LinuxMonitor) <= sizeof(PlatformMonitor::storage));
LinuxMonitor* linux_monitor(PlatformMonitor* monitor) { return reinterpret_cast<LinuxMonitor*>(monitor->storage); }
}  // namespace

void platform_monitor_init(PlatformMonitor* monitor) {
    LinuxMonitor* m = linux_monitor(monitor);
    pthread_mutex_init(&m->mutex, nullptr);
    pthread_cond_init(&m->cond, nullptr);
}
void platform_monitor_destroy(PlatformMonitor* monitor) {
    LinuxMonitor* m = linux_monitor(monitor);
    pthread_cond_destroy(&m->cond);
    pthread_mutex_destroy(&m->mutex);
}
void platform_monitor_lock(PlatformMonitor* monitor) { pthread_mutex_lock(&linux_monitor(monitor)->mutex); }
void platform_monitor_unlock(PlatformMonitor* monitor) { pthread_mutex_unlock(&linux_monitor(monitor)->mutex); }
void platform_monitor_wait(PlatformMonitor* monitor) {
    LinuxMonitor* m = linux_monitor(monitor);
    // Unlocking and going to sleep are one atomic step, so a broadcast made under the lock cannot
    // slip in between. Callers test their condition again in a loop.
    pthread_cond_wait(&m->cond, &m->mutex);
}
void platform_monitor_broadcast(PlatformMonitor* monitor) { pthread_cond_broadcast(&linux_monitor(monitor)->cond); }

void platform_sleep_ms(int ms) {
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second. A
    // signal can end the sleep early.
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

#endif
