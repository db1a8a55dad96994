# Shared part of cmake/mingw-w64-clang-<arch>.cmake: clang targeting mingw-w64, with the
# mingw-w64 run-time, GCC's libstdc++ and binutils (Debian packages clang and mingw-w64).
# Chosen while the search state was thread-local (clang gives native Windows thread-local
# storage, mingw-w64's GCC 12 a run-time call on every access); the search keeps none now.
# Set corvane_mingw_triple first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${corvane_mingw_triple})
set(CMAKE_CXX_COMPILER_TARGET ${corvane_mingw_triple})
set(CMAKE_SYSROOT /usr/${corvane_mingw_triple})
set(CMAKE_AR ${corvane_mingw_triple}-ar)
set(CMAKE_RANLIB ${corvane_mingw_triple}-ranlib)
set(CMAKE_RC_COMPILER ${corvane_mingw_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${corvane_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# clang does not find Debian's mingw-w64 GCC (its directories are named "12-win32", not a
# plain version): ask that GCC (the win32 thread model, as the GCC builds used) where its
# C++ headers and libraries are.
find_program(corvane_mingw_gxx NAMES ${corvane_mingw_triple}-g++-win32 ${corvane_mingw_triple}-g++ REQUIRED)
execute_process(COMMAND ${corvane_mingw_gxx} -print-libgcc-file-name
                OUTPUT_VARIABLE corvane_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(corvane_gcc_lib_dir ${corvane_libgcc} DIRECTORY)
execute_process(COMMAND ${corvane_mingw_gxx} -x c++ -E -v -
                INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE corvane_gxx_search)
string(REGEX MATCHALL "\n [^\n]*/c\\+\\+[^\n]*" corvane_cxx_dirs "${corvane_gxx_search}")
set(corvane_cxx_include_dirs "")
foreach(dir ${corvane_cxx_dirs})
  string(STRIP "${dir}" dir)
  list(APPEND corvane_cxx_include_dirs ${dir})
endforeach()
if(NOT corvane_cxx_include_dirs OR NOT EXISTS ${corvane_gcc_lib_dir}/libstdc++.a)
  message(FATAL_ERROR "no libstdc++ of ${corvane_mingw_gxx} found for clang")
endif()
# The headers whatever CMAKE_CXX_FLAGS a build is given.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${corvane_cxx_include_dirs})
# -B: that GCC's crtbegin.o and crtend.o, not mingw-w64's: on 32-bit Windows they register
# the DWARF unwind tables, without which the first C++ exception (the search's abandon
# when its time is up) ends the program in std::terminate.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-B${corvane_gcc_lib_dir} -L${corvane_gcc_lib_dir}")
endforeach()
