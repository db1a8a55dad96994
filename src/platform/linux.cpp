// POSIX side of the platform layer (Linux builds and the tests).
#ifndef _WIN32

#include "platform/platform.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>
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

void* platform_large_alloc(size_t size) {
    // Huge pages are 2 MB on x86: align to them and ask for them; the kernel may refuse.
    constexpr size_t HUGE_PAGE = size_t(2) << 20;
    if (size < HUGE_PAGE) return malloc(size == 0 ? 1 : size);
    const size_t rounded = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    void* memory = aligned_alloc(HUGE_PAGE, rounded);
#ifdef MADV_HUGEPAGE
    if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void platform_large_free(void* memory) { free(memory); }

void platform_random_seed(unsigned seed) { srand(seed); }

int platform_random15() { return rand() & 0x7fff; }

#endif
