// Output helpers, the process ends and line input.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/base.h"

bool shell_exit_throws = false;
bool send_line_muted = false;

void shell_exit(int status) {
    if (shell_exit_throws) throw EngineExit{status};
    fflush(stdout);
    _Exit(status);
}

void send_line(const char* format, ...) {
    if (send_line_muted) return;
    // One line at most 4095 characters plus the newline; longer text is cut, never overrun.
    char buffer[4096 + 1];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, 4096, format, args);
    va_end(args);
    if (n < 0) n = 0;
    if (n > 4095) n = 4095;
    buffer[n] = '\n';
    fwrite(buffer, 1, size_t(n) + 1, stdout);
}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
    shell_exit(1);
    abort();  // not reached: shell_exit either ends the process or throws
}

void* my_malloc(size_t size) {
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) fatal_error("my_malloc(): malloc(): %s\n", strerror(errno));
    return p;
}

bool my_file_read_line(FILE* stream, char* buffer, int size) {
    if (fgets(buffer, size, stream) == nullptr) {
        if (ferror(stream)) fatal_error("my_file_read_line(): fgets(): %s\n", strerror(errno));
        return false;
    }
    // Text-mode reading: a CR right before the LF is part of the line ending, nothing else is trimmed.
    char* nl = strchr(buffer, '\n');
    if (nl != nullptr) {
        if (nl > buffer && nl[-1] == '\r') nl[-1] = '\0';
        *nl = '\0';
    }
    return true;
}

void check_failed(const char* condition, const char* detail, const char* file, int line) {
    fatal_error("check failed: %s%s%s at %s:%d\n", condition, detail[0] ? ": " : "", detail, file, line);
}
