# Cross-compiling for 32-bit Windows with clang and mingw-w64 (Debian packages clang, mingw-w64).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(corvane_mingw_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-clang.cmake)
