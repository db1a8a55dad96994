// POSIX side of the platform layer (Linux builds and the tests).
#ifndef _WIN32

#include "platform/platform.h"

#include <dlfcn.h>
#include <pthread.h>
#include <poll.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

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

#endif
