#include "support/leak_check.h"

#include <malloc.h>

#include <cstdio>

#include "support/sanitizer.h"

#if VARNET_ASAN
#include <sanitizer/lsan_interface.h>

// The sanitizer runtime's count of the bytes allocated and not yet freed
// (gcc ships no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();

// Read by LeakSanitizer at start-up, by library name, never a function or
// file of ours. Mesa's GLX library keeps the screen's configurations that the
// toolkit's initialisation makes it build, and frees them only as it
// unloads. Mesa's gallium driver library (libgallium-VERSION.so, as newer
// Mesa names it), writing a shader cache that started empty, holds 48-byte
// blocks that the check, run while the driver is alive, finds unreferenced.
extern "C" const char* __lsan_default_suppressions() { return "leak:libGLX_mesa.so\nleak:libgallium\n"; }
#endif

void checkLeaksNow() {
#if VARNET_ASAN
    std::fflush(stdout);
    __lsan_do_leak_check();
#endif
}

size_t heapInUse() {
#if VARNET_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}
