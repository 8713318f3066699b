# The test programs' own code is compiled with line tables only (-g1): the
# sanitizers, valgrind and gdb still name the file and line of every frame,
# and the compiler writes less than a third of the debug information of -g,
# which is most of the time that gtest's macros take to compile. Under the
# sanitizers the test code is also optimized at -O1, as AddressSanitizer
# advises for instrumented code: every check is the same, and the
# instrumented gtest cases compile in less than half the time. The code under
# test (src/, tools/) keeps the build type's flags in every build.
set(VARNET_TEST_FLAGS "")
# The GoogleTest programs' code (varnet_gtest_program) is not optimized at
# all: it is almost all gtest's macros, whose expansion the optimizer takes
# most of the compile time over, while each case's time is spent in the code
# under test. Doubles are IEEE doubles at every level (no x87, no
# contraction), so a case computes the same bits either way. The programs
# that measure their own speed or run long computations of their own (the
# load and clock programs, the fingerprint, the picture test) keep
# VARNET_TEST_FLAGS alone.
set(VARNET_GTEST_FLAGS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT EMSCRIPTEN)
  set(VARNET_TEST_FLAGS $<$<CONFIG:RelWithDebInfo>:-g1>)
  if(VARNET_SANITIZE)
    list(APPEND VARNET_TEST_FLAGS $<$<CONFIG:RelWithDebInfo>:-O1>)
  endif()
  set(VARNET_GTEST_FLAGS $<$<CONFIG:RelWithDebInfo>:-O0>)
endif()
# gcc 12 at -O3 (the Release build's level) reports a false -Wrestrict inside
# libstdc++'s char_traits::copy for std::string's operator+ with a character
# literal ("accessing 9223372036854775810 or more bytes"), a fault of that
# release fixed in 13. The tests build strings so all over: a Release build of
# them with VARNET_WERROR failed, and without it printed the warning, which
# scripts/builds.sh takes as a fault. The code under test keeps the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VARNET_TEST_FLAGS -Wno-restrict)
endif()

# varnet_gtest_program(TARGET [OPTIMIZED]): TARGET is a GoogleTest program,
# linked with gtest's main. Its sources are compiled with VARNET_GTEST_FLAGS,
# and they begin with gtest's headers (and the standard headers they and the
# tests use), compiled once per build into a precompiled header that every
# such program shares: the headers alone took over a second of each test
# source's compile. The shared header holds only if every program's flags are
# the same as its own; gcc then says why it cannot use it (-Winvalid-pch),
# which -Werror makes a build failure. Only where the programs are compiled
# unoptimized: through a precompiled header, gcc 12 at -O2 reports a false
# -Warray-bounds inside libstdc++'s headers that it keeps quiet without one,
# so the package's build (its own flags, optimized) compiles the headers in
# every source as before. OPTIMIZED: the program's cases do long computations
# in their own code (the picture test compares whole pictures pixel by
# pixel), which unoptimized would take longer than the compile saves; it
# keeps VARNET_TEST_FLAGS, and so its own headers.
function(varnet_gtest_program target)
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  if("${ARGN}" STREQUAL "OPTIMIZED")
    target_compile_options(${target} PRIVATE ${VARNET_TEST_FLAGS})
    return()
  endif()
  target_compile_options(${target} PRIVATE ${VARNET_TEST_FLAGS} ${VARNET_GTEST_FLAGS})
  if(NOT VARNET_GTEST_FLAGS OR NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    return()
  endif()
  if(NOT TARGET varnet_gtest_headers)
    add_library(varnet_gtest_headers OBJECT ${VARNET_ROOT}/tests/support/gtest_headers.cpp)
    target_link_libraries(varnet_gtest_headers PRIVATE GTest::gtest)
    target_compile_options(varnet_gtest_headers PRIVATE ${VARNET_TEST_FLAGS} ${VARNET_GTEST_FLAGS})
    target_precompile_headers(varnet_gtest_headers PRIVATE
      <gtest/gtest.h> <algorithm> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
      <functional> <optional> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM varnet_gtest_headers)
endfunction()

# varnet_optimized_sources(SOURCE...): GoogleTest sources, of the current
# folder, whose cases spend their time in long computations of their own (every
# ordering of the window's events replayed from the start, a picture checked
# at every frame of a pause, every frame's numbers checked finite), which
# unoptimized took most of make check's time: they are compiled at -O2, and
# so without the shared precompiled header, made for -O0.
function(varnet_optimized_sources)
  if(VARNET_GTEST_FLAGS)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                                COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-O2>")
  endif()
endfunction()
