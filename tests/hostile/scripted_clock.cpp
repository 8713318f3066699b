// The wall clock of the scripted runs: it stands where the test puts it.
#include "app/app.h"
#include "hostile/scripted_run.h"

int64_t script::g_wallMs = 0;

// readWallTime: the scripted time as whole seconds (mod 2^32) and ms.
WallTime readWallTime() {
    const int64_t sec = script::g_wallMs / 1000;
    WallTime t;
    t.sec = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sec)));
    t.ms = static_cast<int32_t>(script::g_wallMs - sec * 1000);
    return t;
}
