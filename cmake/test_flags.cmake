# The test programs' own code is compiled with line tables only (-g1): the
# sanitizers, valgrind and gdb still name the file and line of every frame,
# and the compiler writes less than a third of the debug information of -g,
# which is most of the time that gtest's macros take to compile. Under the
# sanitizers the test code is also optimized at -O1, as AddressSanitizer
# advises for instrumented code: every check is the same, and the
# instrumented gtest cases compile in less than half the time. The code under
# test (src/, tools/) keeps the build type's flags in every build.
set(VARNET_TEST_FLAGS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT EMSCRIPTEN)
  set(VARNET_TEST_FLAGS $<$<CONFIG:RelWithDebInfo>:-g1>)
  if(VARNET_SANITIZE)
    list(APPEND VARNET_TEST_FLAGS $<$<CONFIG:RelWithDebInfo>:-O1>)
  endif()
endif()
