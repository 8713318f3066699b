# The code that only computes, shared by the top-level project and the portable
# one (tests/portable), which builds it for other architectures and compilers:
# its sources, and the flags that make it compute the same bits everywhere.
set(VARNET_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# C++20 as the standard gives it, in every project of varnet.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# The animation is deterministic to the bit: no fused or reordered arithmetic.
add_compile_options(-Wall -Wextra -Wpedantic -ffp-contract=off)
# Warnings are errors where VARNET_WERROR is on (the top project's option, off
# by default, which the doors turn on). The projects of the page, the Windows
# program and the portable part do not declare it: only the doors' scripts
# configure them, and there warnings stay errors unless it is set off.
if(VARNET_WERROR OR NOT DEFINED VARNET_WERROR)
  add_compile_options(-Werror)
endif()
# Debug information as DWARF 4 under clang, whose default DWARF 5 forms the
# Debian valgrind (3.19) cannot read: memcheck gives up on the program.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-gdwarf-4)
endif()

# Scene data, choreography, and the shell's clock and driver arithmetic.
set(VARNET_CORE_SOURCES
  ${VARNET_ROOT}/src/scene/orient.cpp
  ${VARNET_ROOT}/src/scene/sheets.cpp
  ${VARNET_ROOT}/src/choreo/cycle.cpp
  ${VARNET_ROOT}/src/choreo/fall.cpp
  ${VARNET_ROOT}/src/choreo/align.cpp
  ${VARNET_ROOT}/src/choreo/sweep.cpp
  ${VARNET_ROOT}/src/choreo/crossfade.cpp
  ${VARNET_ROOT}/src/app/shell.cpp
  ${VARNET_ROOT}/src/app/driver.cpp
  ${VARNET_ROOT}/src/app/views.cpp)

# The wall-clock platform layer, which a program may replace at link time.
set(VARNET_CLOCK_SOURCES ${VARNET_ROOT}/src/app/clock.cpp)

# 32-bit x86 evaluates double arithmetic on the x87 stack in 80 bits by
# default, which rounds differently from every other target (a quarter of the
# orientation table one ulp off). SSE2 arithmetic gives the bits of amd64.
# WebAssembly is 32-bit too, and Emscripten names its processor x86, but its
# arithmetic is IEEE single and double already.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT EMSCRIPTEN AND CMAKE_SYSTEM_PROCESSOR MATCHES "^([iI][3-6]86|x86|X86|x86_64|AMD64|amd64)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
