# libFuzzer targets (clang only), in a build of their own, e.g.
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCORVANE_FUZZ=ON
# tools/fuzz-check.sh builds and runs them from the seed corpus in tests/fuzz/corpus.
option(CORVANE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(NOT CORVANE_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CORVANE_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()

# The engine with coverage hooks for the fuzzer, and the sanitizers on everything.
set(CORVANE_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
target_compile_options(corvane_lib PRIVATE -fsanitize=fuzzer-no-link ${CORVANE_FUZZ_FLAGS})
target_link_options(corvane_lib INTERFACE -fsanitize=address,undefined)
foreach(name fen position options go book uci syzygy)
  add_executable(fuzz_${name} tools/fuzz/fuzz_${name}.cpp tools/fuzz/fuzz_support.cpp)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${CORVANE_FUZZ_FLAGS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${CORVANE_FUZZ_FLAGS})
  target_link_libraries(fuzz_${name} PRIVATE corvane_lib)
endforeach()
