// The one POSIX call of corvane_tool's bench that the Windows C library names differently,
// for the Windows build of the tool (bench under Wine). Included ahead of bench.cpp.
#pragma once
#include <fcntl.h>
#include <io.h>
#include <unistd.h>

inline int pipe(int fds[2]) { return _pipe(fds, 4096, _O_BINARY); }
