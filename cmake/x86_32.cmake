# The 32-bit x86 deliverables: the engine's sources compiled once per instruction-set
# flavour (x86_flavours.cmake) into a library of its own, each linked dynamically against
# the 32-bit C library.
option(CORVANE_X86_32 "Build the 32-bit x86 deliverables (needs g++-multilib)" ON)
if(NOT CORVANE_X86_32 OR CORVANE_SANITIZE OR CORVANE_TSAN OR CORVANE_FUZZ)
  return()
endif()

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -m32)
set(CMAKE_REQUIRED_LINK_OPTIONS -m32)
check_cxx_source_compiles("#include <cstdio>\nint main() { std::puts(\"\"); }" CORVANE_HAVE_M32)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT CORVANE_HAVE_M32)
  message(FATAL_ERROR "g++ -m32 cannot build programs here: install g++-multilib "
                      "(tools/install-deps.sh does), or configure with -DCORVANE_X86_32=OFF")
endif()

include(cmake/x86_flavours.cmake)
foreach(tag ${CORVANE_X86_FLAVOURS})
  list(POP_FRONT CORVANE_FLAVOUR_${tag} program)
  set(lib corvane32_${tag})
  add_library(${lib} STATIC ${CORVANE_LIB_SOURCES})
  target_compile_options(${lib} PUBLIC -m32 ${CORVANE_FLAVOUR_${tag}} -mtune=generic -fno-pie)
  target_link_options(${lib} PUBLIC -m32 -no-pie)
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${lib} PUBLIC ${CMAKE_DL_LIBS} -pthread)
  add_executable(${program} src/main.cpp)
  target_link_libraries(${program} PRIVATE ${lib})
  add_dependencies(corvane_tests ${program})
  set(programs ${program})
  # The developers' tool per flavour: the profile training runs it, and it measures the flavour.
  if(CORVANE_TOOL_SOURCES)
    add_executable(corvane_tool_${tag} ${CORVANE_TOOL_SOURCES})
    target_link_libraries(corvane_tool_${tag} PRIVATE ${lib})
    list(APPEND programs corvane_tool_${tag})
  endif()
  # Link-time optimisation keeps to the flavour's instruction set: the code is generated
  # with the flags each object was compiled with.
  corvane_lto(${lib} ${programs})
endforeach()

# The flavours' own object code (not the C library's start files) must keep to their
# instruction sets.
add_test(NAME instruction_sets
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/check-instructions.sh
          any "$<TARGET_FILE:corvane32_any>" "$<TARGET_OBJECTS:corvane>"
          mmx "$<TARGET_FILE:corvane32_mmx>" "$<TARGET_OBJECTS:corvane_mmx>"
          sse2 "$<TARGET_FILE:corvane32_sse2>" "$<TARGET_OBJECTS:corvane_sse2>")
set_tests_properties(instruction_sets PROPERTIES LABELS fast)
target_compile_definitions(corvane_tests PRIVATE CORVANE_X86_32_BUILT=1)
