// Windows side of the platform layer (the engine's native platform: GUIs start it with
// standard input and output on anonymous pipes, or a user runs it in a console).
#ifdef _WIN32

#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// GetTickCount wraps after 49.7 days of uptime. A search timer that saw the count step
// back would read zero elapsed time and never run out, so the wraps are counted. Only
// differences within one search matter, and a search reads the clock at every poll.
int64_t windows_ticks_extended(uint32_t ticks) {
    static uint32_t last_ticks = 0;
    static int64_t wraps = 0;
    if (ticks < last_ticks) wraps++;
    last_ticks = ticks;
    return (wraps << 32) + int64_t(ticks);
}

int64_t platform_wall_ms() { return windows_ticks_extended(uint32_t(GetTickCount())); }

double platform_cpu_seconds() {
    // The Windows C library's clock() counts wall time since the process started, not
    // processor time; the kernel's per-process figures are the real thing.
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    auto to_100ns = [](const FILETIME& t) {
        return (uint64_t(t.dwHighDateTime) << 32) | uint64_t(t.dwLowDateTime);
    };
    return double(to_100ns(kernel) + to_100ns(user)) / 1e7;
}

bool input_pending() {
    static bool first_call = true;
    static HANDLE input = nullptr;
    static bool is_pipe = false;

    // Input already pulled into the C library's buffer would never show on the handle.
#if defined(__MSVCRT__) && !defined(_UCRT)
    if (stdin->_cnt > 0) return true;
#endif
    if (first_call) {
        first_call = false;
        input = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        is_pipe = !GetConsoleMode(input, &mode);
        if (!is_pipe) {
            // No window or mouse events: only keys count as console input.
            SetConsoleMode(input, mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
            FlushConsoleInputBuffer(input);
        }
    }
    if (is_pipe) {
        DWORD available = 0;
        // Fails once the writer has closed the pipe (and on a redirected file): the
        // next read then meets the end of input, or data, and never blocks.
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return true;
        return available > 0;
    }
    DWORD events = 0;
    GetNumberOfConsoleInputEvents(input, &events);
    return events > 1;
}

void* platform_library_open(const char* name) { return reinterpret_cast<void*>(LoadLibraryA(name)); }

void* platform_library_symbol(void* library, const char* name) {
    if (library == nullptr) return nullptr;
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
    // Function and object pointers have the same size here; copy the bits.
    void* address = nullptr;
    static_assert(sizeof symbol == sizeof address);
    memcpy(&address, &symbol, sizeof address);
    return address;
}

const uint8_t* platform_map_file(const char* path, size_t* size) {
    *size = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length;
    const uint8_t* data = nullptr;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length) && length.QuadPart > 0 &&
        uint64_t(length.QuadPart) <= uint64_t(SIZE_MAX)) {
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            data = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
            CloseHandle(mapping);  // the view keeps the mapping
            if (data != nullptr) *size = size_t(length.QuadPart);
        }
    }
    CloseHandle(file);
    return data;
}

void platform_unmap_file(const uint8_t* data, size_t) {
    if (data != nullptr) UnmapViewOfFile(data);
}

bool platform_directory_each(const char* path, void (*fn)(const char* name, void* context), void* context) {
    char pattern[MAX_PATH + 8];
    const int n = snprintf(pattern, sizeof pattern, "%s\\*", path);
    if (n <= 0 || n >= int(sizeof pattern)) return false;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        fn(entry.cFileName, context);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return true;
}

bool platform_regular_file(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
    // Names such as "NUL" or "COM1" open devices whatever their folder.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk;
}

void platform_random_seed(unsigned seed) { srand(seed); }

int platform_random15() { return rand() & 0x7fff; }

void* platform_large_alloc(size_t size) { return malloc(size == 0 ? 1 : size); }

void platform_large_free(void* memory) { free(memory); }

static unsigned __stdcall thread_entry(void* record) {
    auto* thread = static_cast<PlatformThread*>(record);
    thread->body(thread->arg);
    return 0;
}

int platform_processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
}

bool platform_thread_start(PlatformThread* thread, void (*body)(void*), void* arg, size_t stack_bytes) {
    thread->body = body;
    thread->arg = arg;
    // The size reserves address space; pages are committed as the stack grows.
    uintptr_t h = _beginthreadex(nullptr, unsigned(stack_bytes), thread_entry, thread,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (h == 0) return false;
    thread->handle = h;
    return true;
}

void platform_thread_join(PlatformThread* thread) {
    HANDLE h = reinterpret_cast<HANDLE>(thread->handle);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

namespace {
struct WindowsMonitor {
    SRWLOCK lock;
    CONDITION_VARIABLE cond;
};
static_assert(sizeof(WindowsMonitor) <= sizeof(PlatformMonitor::storage));
WindowsMonitor* windows_monitor(PlatformMonitor* monitor) { return reinterpret_cast<WindowsMonitor*>(monitor->storage); }
}  // namespace

void platform_monitor_init(PlatformMonitor* monitor) {
    WindowsMonitor* m = windows_monitor(monitor);
    InitializeSRWLock(&m->lock);
    InitializeConditionVariable(&m->cond);
}
void platform_monitor_destroy(PlatformMonitor*) {}  // neither needs releasing
void platform_monitor_lock(PlatformMonitor* monitor) { AcquireSRWLockExclusive(&windows_monitor(monitor)->lock); }
void platform_monitor_unlock(PlatformMonitor* monitor) { ReleaseSRWLockExclusive(&windows_monitor(monitor)->lock); }
void platform_monitor_wait(PlatformMonitor* monitor) {
    WindowsMonitor* m = windows_monitor(monitor);
    SleepConditionVariableSRW(&m->cond, &m->lock, INFINITE, 0);
}
void platform_monitor_broadcast(PlatformMonitor* monitor) { WakeAllConditionVariable(&windows_monitor(monitor)->cond); }

void platform_sleep_ms(int ms) { Sleep(DWORD(ms)); }

#endif
