# The Windows deliverables, cross-compiled with mingw-w64: configure with
# -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake (corvane.exe, corvane_mmx.exe,
# corvane_sse2.exe) or cmake/mingw-w64-x86_64.cmake (corvane_x64.exe, corvane_x64_v3.exe); tools/build-windows.sh
# does both. Statically linked so that they run on a bare Windows, with a stack deep enough
# for a search to the last ply.
set(CORVANE_WINDOWS_OUT ${CMAKE_BINARY_DIR} CACHE PATH "Where the Windows executables go")

# Flavour tag, executable, instruction-set flags: the 32-bit flavours are those of the
# Linux 32-bit builds.
# corvane_x64 runs on any 64-bit processor; corvane_x64_v3 needs x86-64-v3 (AVX2, BMI2, FMA:
# Haswell, Zen and later), without fused multiply-adds so that it searches as the others do,
# and with vectors of 16 bytes: with 32-byte ones clang aligns thread-local arrays to 32, more
# than the 16 that Windows gives each thread's copy, and the aligned stores into them fault.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CORVANE_WINDOWS_FLAVOURS x64 x64v3)
  set(CORVANE_FLAVOUR_x64 corvane_x64)
  set(CORVANE_FLAVOUR_x64v3 corvane_x64_v3 -march=x86-64-v3 -ffp-contract=off -mprefer-vector-width=128)
else()
  include(cmake/x86_flavours.cmake)
  set(CORVANE_WINDOWS_FLAVOURS ${CORVANE_X86_FLAVOURS})
endif()

set(check_args "")
set(windows_tools "")
foreach(tag ${CORVANE_WINDOWS_FLAVOURS})
  list(POP_FRONT CORVANE_FLAVOUR_${tag} program)
  set(lib corvanewin_${tag})
  add_library(${lib} STATIC ${CORVANE_LIB_SOURCES})
  target_compile_options(${lib} PUBLIC ${CORVANE_FLAVOUR_${tag}} -mtune=generic)
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  add_executable(${program} src/main.cpp)
  target_link_libraries(${program} PRIVATE ${lib})
  target_link_options(${program} PRIVATE -static -s -Wl,--stack,8388608)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANE_WINDOWS_OUT})
  string(APPEND check_args "${tag}\n$<TARGET_FILE:${lib}>\n$<JOIN:$<TARGET_OBJECTS:${program}>,\n>\n")
  # corvane_tool for this flavour (bench and perft under Wine), built on request
  # (target windows_tools, tools/build-windows.sh <build> tools): corvane_tool_x64.exe, ...
  if(CORVANE_TOOL_SOURCES)
    string(REPLACE corvane corvane_tool tool ${program})
    add_executable(${tool} EXCLUDE_FROM_ALL ${CORVANE_TOOL_SOURCES})
    target_link_libraries(${tool} PRIVATE ${lib})
    target_link_options(${tool} PRIVATE -static -Wl,--stack,8388608)
    set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANE_WINDOWS_OUT})
    list(APPEND windows_tools ${tool})
  endif()
endforeach()
if(windows_tools)
  add_custom_target(windows_tools)
  add_dependencies(windows_tools ${windows_tools})
endif()

# The arguments of tools/check-instructions.sh for these flavours, one a line.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  file(GENERATE OUTPUT ${CORVANE_WINDOWS_OUT}/instruction-check-i686.txt CONTENT "${check_args}")
endif()

# For the tests under Wine: a program that drives the platform layer alone, and a host
# that starts a program on a Windows pipe.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_executable(platform_probe tools/windows/platform_probe.cpp src/platform/windows.cpp)
  target_include_directories(platform_probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_options(platform_probe PRIVATE -static)
  set_target_properties(platform_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANE_WINDOWS_OUT})
  # The engine again, in a directory of its own beside a stand-in bitbase library.
  add_library(fake_egbb SHARED tools/windows/fake_egbb.cpp)
  set_target_properties(fake_egbb PROPERTIES PREFIX "" OUTPUT_NAME egbbdll
                        RUNTIME_OUTPUT_DIRECTORY ${CORVANE_WINDOWS_OUT}/bitbase)
  target_link_options(fake_egbb PRIVATE -static)
  add_custom_command(TARGET corvane POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy
                     $<TARGET_FILE:corvane> ${CORVANE_WINDOWS_OUT}/bitbase/corvane.exe)
  add_executable(pipe_host tools/windows/pipe_host.cpp)
  target_link_options(pipe_host PRIVATE -static)
  set_target_properties(pipe_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANE_WINDOWS_OUT})
endif()
