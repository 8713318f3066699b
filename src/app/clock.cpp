// Platform layer: one reading of the system's real-time clock.
#include <ctime>

#include "app/app.h"

// readWallTime: seconds modulo 2^32 (the millisecond scale is formed by
// wrapped difference, so it runs on past 2038) and the milliseconds within.
WallTime readWallTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    WallTime t;
    t.sec = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec)));
    t.ms = static_cast<int32_t>(ts.tv_nsec / 1000000);
    return t;
}
