// The sanitized build's own options, linked into each of its programs (the
// program, the screen saver, the test programs and tools), so that every one
// runs as the test suite runs it, whether ctest, a test's script or a person
// starts it. Any report ends the process with a failure. No leak check at
// exit: Mesa unloads its driver first, and the blocks the driver leaves then
// cannot be named for their suppression; a program may still check for leaks
// while it runs. ASAN_OPTIONS and UBSAN_OPTIONS in the environment add to
// these and win where they differ.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "halt_on_error=1:leak_check_at_exit=0";
}
extern "C" __attribute__((used)) const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
