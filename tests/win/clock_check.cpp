// The Windows clock (src/win/clock.cpp) as the program reads it: prints one
// reading as SECONDS.MILLISECONDS for the test to hold against the Unix
// clock around the run, then reads it in a loop for 200 ms of its own time
// and fails unless it never went back and moved by a single millisecond at
// least once (a clock of GetTickCount's 16 ms steps only by 15 or 16; a step
// larger than 1 ms alone is the process waiting for a processor).
#include <cstdio>

#include "app/app.h"

int main() {
    const WallTime first = readWallTime();
    std::printf("%u.%03d\n", static_cast<unsigned>(first.sec), first.ms);
    if (first.ms < 0 || first.ms > 999) {
        std::fprintf(stderr, "clock_check: milliseconds %d outside 0..999\n", first.ms);
        return 1;
    }
    const int64_t start = static_cast<int64_t>(static_cast<uint32_t>(first.sec)) * 1000 + first.ms;
    int64_t last = start;
    int64_t smallest = 0;  // the smallest step that moved
    long readings = 0;
    while (last - start < 200) {
        const WallTime t = readWallTime();
        const int64_t now = static_cast<int64_t>(static_cast<uint32_t>(t.sec)) * 1000 + t.ms;
        readings++;
        if (now < last) {
            std::fprintf(stderr, "clock_check: the clock went back from %lld to %lld ms\n",
                         static_cast<long long>(last), static_cast<long long>(now));
            return 1;
        }
        if (now > last && (smallest == 0 || now - last < smallest)) smallest = now - last;
        last = now;
    }
    if (smallest != 1) {
        std::fprintf(stderr, "clock_check: the smallest step of the clock was %lld ms (%ld readings)\n",
                     static_cast<long long>(smallest), readings);
        return 1;
    }
    return 0;
}
