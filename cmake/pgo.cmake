# The fast build: link-time and profile-guided optimisation of the engines and the tool.
# `make build` runs it in two passes (tools/pgo-build.sh): an instrumented build
# (CORVANE_PGO=GENERATE) plays the training runs of tools/pgo-train.sh, writing profiles into
# CORVANE_PGO_DATA; the real build (CORVANE_PGO=USE) compiles against them. Profiles are found
# by object path relative to the build directory, so the two builds must share one layout.
# The profiles steer inlining, layout and branch order only: the engines' behaviour is that of
# a build without them.
set(CORVANE_PGO "OFF" CACHE STRING "Profile-guided optimisation: OFF, GENERATE or USE")
set_property(CACHE CORVANE_PGO PROPERTY STRINGS OFF GENERATE USE)
set(CORVANE_PGO_DATA "${CMAKE_BINARY_DIR}/pgo-data" CACHE PATH "Where the training profiles go")
option(CORVANE_LTO "Link-time optimisation of the engines and the tool" ON)

string(TOUPPER "${CORVANE_PGO}" corvane_pgo_mode)
if(CORVANE_SANITIZE OR CORVANE_FUZZ OR CORVANE_TSAN)
  set(corvane_pgo_mode OFF)
endif()
# -O3 measured faster than -O2 with the profiles (bench and perft); both passes use it, so that
# the instrumented code is the code the profiles describe.
if(NOT corvane_pgo_mode STREQUAL "OFF")
  add_compile_options(-O3)
endif()
if(corvane_pgo_mode STREQUAL "GENERATE")
  add_compile_options(-fprofile-generate=${CORVANE_PGO_DATA} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-update=prefer-atomic)
  add_link_options(-fprofile-generate=${CORVANE_PGO_DATA})
elseif(corvane_pgo_mode STREQUAL "USE")
  # The training stamp: written when a training run completes, it makes every object that
  # uses the profiles compile again.
  set(CORVANE_PGO_STAMP ${CORVANE_PGO_DATA}/trained)
  if(NOT EXISTS ${CORVANE_PGO_STAMP})
    message(FATAL_ERROR "CORVANE_PGO=USE: no training profiles in ${CORVANE_PGO_DATA} "
                        "(tools/pgo-build.sh makes them)")
  endif()
  # Code that the training never runs (tests, option parsing) is optimised as without profiles;
  # a source edited since the training (a build without tools/pgo-build.sh) compiles without.
  add_compile_options(-fprofile-use=${CORVANE_PGO_DATA} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-partial-training -Wno-missing-profile -Wno-coverage-mismatch)
  set_source_files_properties(${CORVANE_LIB_SOURCES} ${CORVANE_TOOL_SOURCES} src/main.cpp
                              PROPERTIES OBJECT_DEPENDS ${CORVANE_PGO_STAMP})
elseif(NOT corvane_pgo_mode STREQUAL "OFF")
  message(FATAL_ERROR "CORVANE_PGO must be OFF, GENERATE or USE, not ${CORVANE_PGO}")
endif()

# Link-time optimisation for the programs that ship or measure: the library objects carry both
# forms, so the test program links the ordinary code and stays quick to link. Not for the
# ThreadSanitizer build: its suppressions name the table's functions, which inlining across
# files would fold into their callers.
set(corvane_lto_flags "")
if(CORVANE_LTO AND NOT CORVANE_SANITIZE AND NOT CORVANE_FUZZ AND NOT CORVANE_TSAN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(corvane_lto_flags -flto=auto -ffat-lto-objects)
endif()
# corvane_lto(<library> <program>...): the library compiled for, and the programs linked with, LTO.
function(corvane_lto lib)
  if(corvane_lto_flags)
    target_compile_options(${lib} PRIVATE ${corvane_lto_flags})
    foreach(program ${ARGN})
      target_compile_options(${program} PRIVATE ${corvane_lto_flags})
      target_link_options(${program} PRIVATE -flto=auto)
    endforeach()
  endif()
endfunction()
