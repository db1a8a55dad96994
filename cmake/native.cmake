# The 64-bit engine and tool as fast as this machine allows. Applied by corvane_native() to
# the engine library and the programs linked with it; the 32-bit flavours and the Windows
# executables keep their own fixed instruction sets.
#   CORVANE_NATIVE  -march=native: the processor's own instruction set and tuning, so the
#                   binaries are for the building machine (OFF: any x86-64 processor).
#   CORVANE_ARCH    an instruction-set level for the portable release builds, in place of
#                   -march=native: x86-64 (any 64-bit x86 processor) or x86-64-v3 (AVX2,
#                   BMI2, FMA, POPCNT: Haswell, Zen and later), tuned for no one processor.
#   -ffp-contract=off: no fused multiply-adds, so that timing and strength arithmetic round
#                   as in the other builds and the builds' search output stays identical.
#   -fno-pie/-no-pie: tables addressed directly rather than through a base register.
option(CORVANE_NATIVE "Compile the 64-bit engine for this machine's processor (-march=native)" ON)
set(CORVANE_ARCH "" CACHE STRING "Instruction-set level of the 64-bit engine (x86-64, x86-64-v3); empty: CORVANE_NATIVE decides")
include(CheckCXXCompilerFlag)
set(corvane_native_flags "")
set(corvane_native_link "")
if(NOT CORVANE_SANITIZE AND NOT CORVANE_FUZZ AND NOT CORVANE_TSAN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  check_cxx_compiler_flag(-fno-pie CORVANE_HAVE_NO_PIE)
  if(CORVANE_HAVE_NO_PIE)
    list(APPEND corvane_native_flags -fno-pie)
    set(corvane_native_link -no-pie)
  endif()
  if(CORVANE_ARCH)
    check_cxx_compiler_flag(-march=${CORVANE_ARCH} CORVANE_HAVE_MARCH_${CORVANE_ARCH})
    if(NOT CORVANE_HAVE_MARCH_${CORVANE_ARCH})
      message(FATAL_ERROR "CORVANE_ARCH=${CORVANE_ARCH}: the compiler does not know -march=${CORVANE_ARCH}")
    endif()
    list(APPEND corvane_native_flags -march=${CORVANE_ARCH} -mtune=generic -ffp-contract=off)
  elseif(CORVANE_NATIVE)
    check_cxx_compiler_flag(-march=native CORVANE_HAVE_MARCH_NATIVE)
    if(CORVANE_HAVE_MARCH_NATIVE)
      list(APPEND corvane_native_flags -march=native -ffp-contract=off)
    endif()
  endif()
endif()
# The packaged builds (CORVANE_RELEASE): relocations read-only and bound at start, the C
# library's checked string functions. The C++ run-time stays shared: linked in, it would need
# C library 2.36 (its random device calls arc4random), where the shared one runs from 2.34 on
# (Ubuntu 22.04, RHEL 9) and needs no libstdc++ newer than GCC 5's.
option(CORVANE_RELEASE "Build the 64-bit engine as packaged (hardened)" OFF)
if(CORVANE_RELEASE)
  list(APPEND corvane_native_link -Wl,-z,relro -Wl,-z,now)
  add_compile_definitions(_FORTIFY_SOURCE=2)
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
