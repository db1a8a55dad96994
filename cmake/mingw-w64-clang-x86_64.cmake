# Cross-compiling for 64-bit Windows with clang and mingw-w64 (Debian packages clang, mingw-w64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(corvane_mingw_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-clang.cmake)
