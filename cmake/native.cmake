# The 64-bit engine and tool as fast as this machine allows. Applied by corvane_native() to
# the engine library and the programs linked with it; the 32-bit flavours and the Windows
# executables keep their own fixed instruction sets.
#   CORVANE_NATIVE  -march=native: the processor's own instruction set and tuning, so the
#                   binaries are for the building machine (OFF: any x86-64 processor).
#   -ffp-contract=off: no fused multiply-adds, so that timing and strength arithmetic round
#                   as in the other builds and the builds' search output stays identical.
#   -fno-pie/-no-pie: tables addressed directly rather than through a base register.
option(CORVANE_NATIVE "Compile the 64-bit engine for this machine's processor (-march=native)" ON)
include(CheckCXXCompilerFlag)
set(corvane_native_flags "")
set(corvane_native_link "")
if(NOT CORVANE_SANITIZE AND NOT CORVANE_FUZZ AND NOT CORVANE_TSAN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  check_cxx_compiler_flag(-fno-pie CORVANE_HAVE_NO_PIE)
  if(CORVANE_HAVE_NO_PIE)
    list(APPEND corvane_native_flags -fno-pie)
    set(corvane_native_link -no-pie)
  endif()
  if(CORVANE_NATIVE)
    check_cxx_compiler_flag(-march=native CORVANE_HAVE_MARCH_NATIVE)
    if(CORVANE_HAVE_MARCH_NATIVE)
      list(APPEND corvane_native_flags -march=native -ffp-contract=off)
    endif()
  endif()
endif()
# corvane_native(<library> <program>...): the flags above for the library and the programs;
# whatever else links the library (the tests) links without PIE too.
function(corvane_native lib)
  target_compile_options(${lib} PRIVATE ${corvane_native_flags})
  target_link_options(${lib} INTERFACE ${corvane_native_link})
  foreach(program ${ARGN})
    target_compile_options(${program} PRIVATE ${corvane_native_flags})
  endforeach()
endfunction()
