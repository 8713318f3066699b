// The object that the GoogleTest programs' shared precompiled header is built
// with (varnet_gtest_program in cmake/test_flags.cmake); it has no code.
