// POSIX side of the platform layer (Linux builds and the tests).
#ifndef _WIN32

#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <poll.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

int64_t platform_wall_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

double platform_cpu_seconds() { return double(clock()) / CLOCKS_PER_SEC; }

bool input_pending() {
    // Input already pulled into the C library's buffer would never show on the descriptor.
#if defined(__GLIBC__)
    if (stdin->_IO_read_ptr < stdin->_IO_read_end) return true;
#endif
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0) return false;
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

void* platform_library_open(const char* name) { return dlopen(name, RTLD_NOW); }

void* platform_library_symbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void* platform_large_alloc(size_t size) {
    // Huge pages are 2 MB on x86: align to them and ask for them; the kernel may refuse.
    constexpr size_t HUGE_PAGE = size_t(2) << 20;
    if (size < HUGE_PAGE) return malloc(size == 0 ? 1 : size);
    if (size > SIZE_MAX - HUGE_PAGE) return nullptr;  // the rounding would wrap
    const size_t rounded = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    void* memory = aligned_alloc(HUGE_PAGE, rounded);
#ifdef MADV_HUGEPAGE
    if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void platform_large_free(void* memory) { free(memory); }

namespace {

// The innermost guarded call of this thread, or nullptr: a fault outside any guarded call
// is a fault of our own and ends the process as it would without the handler.
thread_local sigjmp_buf* guard_target = nullptr;

void guard_handler(int signal_number) {
    if (guard_target != nullptr) siglongjmp(*guard_target, 1);
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// A damaged table can send the library into endless recursion: the fault of an exhausted
// stack can only be handled on a stack of its own, one per thread that makes guarded calls.
constexpr size_t GUARD_STACK_SIZE = 65536;
thread_local bool guard_stack_ready = false;
thread_local char guard_stack[GUARD_STACK_SIZE];

void guard_install() {
    if (!guard_stack_ready) {
        guard_stack_ready = true;
        stack_t stack{};
        stack.ss_sp = guard_stack;
        stack.ss_size = GUARD_STACK_SIZE;
        sigaltstack(&stack, nullptr);
    }
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = guard_handler;
    sigemptyset(&action.sa_mask);
    // Not blocked while handled: the handler leaves by a jump and never returns.
    action.sa_flags = SA_NODEFER | SA_ONSTACK;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

bool platform_guarded_call(void (*fn)(void* context), void* context) {
    guard_install();
    sigjmp_buf target;
    sigjmp_buf* const outer = guard_target;
    if (sigsetjmp(target, 0) != 0) {
        guard_target = outer;
        return false;
    }
    guard_target = &target;
    fn(context);
    guard_target = outer;
    return true;
}

bool platform_regular_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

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

bool platform_thread_start(PlatformThread* thread, void (*body)(void*), void* arg, size_t stack_bytes) {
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
    pthread_cond_wait(&m->cond, &m->mutex);
}
void platform_monitor_broadcast(PlatformMonitor* monitor) { pthread_cond_broadcast(&linux_monitor(monitor)->cond); }

void platform_sleep_ms(int ms) {
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

#endif
