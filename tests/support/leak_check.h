// LeakSanitizer's check, run while the window and the GL driver are still
// alive. At exit the driver tears itself down and unloads, and what it leaves
// behind then could not be told apart from the program's own leaks. Outside a
// sanitizer build it does nothing.
#pragma once

#include <cstdio>

#include "support/sanitizer.h"

#if VARNET_ASAN
#include <sanitizer/lsan_interface.h>
#endif

inline void checkLeaksNow() {
#if VARNET_ASAN
    std::fflush(stdout);
    __lsan_do_leak_check();
#endif
}
