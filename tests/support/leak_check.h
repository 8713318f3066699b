// The two leak checks of the programs that run the system in a real window.
//
// LeakSanitizer's check, run while the window and the GL driver are still
// alive. At exit the driver tears itself down and unloads, and what it leaves
// behind then could not be told apart from the program's own leaks. Blocks
// that the GL driver allocates for its own state are its own affair: they are
// suppressed by the driver's library name, never by a function or file of
// ours. Outside a sanitizer build the check does nothing.
//
// The heap in use, as the allocator counts it: glibc's figure for all arenas
// (the driver's threads included), or AddressSanitizer's own. A block that the
// driver allocates for the program and keeps reachable (a display list never
// deleted, say) escapes LeakSanitizer, but not this count.
#pragma once

#include <cstddef>

void checkLeaksNow();
size_t heapInUse();
