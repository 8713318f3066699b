// Windows' side of the wall clock: one reading of the system time.
#include <windows.h>

#include <cstdint>

#include "app/app.h"

// Seconds from Windows' epoch, 1601-01-01, to the Unix one, 1970-01-01.
static constexpr uint64_t EPOCH_GAP_SEC = 11644473600ull;
// The system time counts in ticks of 100 ns.
static constexpr uint64_t TICKS_PER_SEC = 10000000ull;
static constexpr uint64_t TICKS_PER_MS = 10000ull;

// readWallTime: GetSystemTimeAsFileTime follows the system clock as
// CLOCK_REALTIME does on Linux, in steps finer than a millisecond (timeGetTime
// and GetTickCount count from the boot and step by 1 and 16 ms). Seconds
// modulo 2^32 since 1970 and the milliseconds within, as on Linux.
WallTime readWallTime() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const uint64_t sec = ticks / TICKS_PER_SEC - EPOCH_GAP_SEC;
    WallTime t;
    t.sec = static_cast<int32_t>(static_cast<uint32_t>(sec));
    t.ms = static_cast<int32_t>(ticks % TICKS_PER_SEC / TICKS_PER_MS);
    return t;
}
