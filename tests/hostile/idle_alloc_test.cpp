// After start-up the system allocates nothing: 1000 idle turns and displays
// (and a few reshapes) on a scripted clock that carries them through all
// five phases, at both ends of the count and with the outline pass, make no
// heap allocation. The GL underneath is a stand-in that does nothing, since
// the real driver allocates inside its own calls in every frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "hostile/scripted_run.h"
#include "support/cycle.h"
#include "support/heap_count.h"

namespace {

constexpr int64_t START_MS = 1700000000LL * 1000 + 640;
constexpr int TURNS = 1000;
// 300 fast frames raise the count to 2048 (and the outline pass), then slow
// ones carry the clock 42 s on, past the longest first cycle (41.2 s), and
// lower the count to 128.
constexpr int FAST_TURNS = 300;
constexpr int64_t FAST_MS = 5;
constexpr int64_t SLOW_MS = 60;

struct Seen {
    bool ran[5];        // each handler ran in some turn
    int transitions;
    bool outline;       // a display drew the outline pass
    bool minCount;
    bool maxCount;
};

int phaseIndex(PhaseHandler h) {
    for (int i = 0; i < 5; i++) {
        if (cycle::kPhases[i] == h) return i;
    }
    return -1;
}

TEST(IdleAlloc, NoAllocationAfterStartUp) {
    script::start(START_MS);
    Seen seen{};
    const uint64_t before = heap::allocations();
    for (int k = 0; k < TURNS; k++) {
        if (k == 100) onReshape(800, 600);
        if (k == 600) onReshape(300, 300);
        const PhaseHandler ran = g_phase;
        seen.outline = seen.outline || g_outline != 0;  // what this display draws
        script::frame(k < FAST_TURNS ? FAST_MS : SLOW_MS);
        const int i = phaseIndex(ran);
        if (i >= 0) seen.ran[i] = true;
        if (g_phase != ran) seen.transitions++;
        seen.minCount = seen.minCount || g_activeCount == MIN_ACTIVE;
        seen.maxCount = seen.maxCount || g_activeCount == MAX_ACTIVE;
    }
    const uint64_t made = heap::allocations() - before;

    EXPECT_EQ(made, 0u) << made << " allocations in " << TURNS << " turns and displays"
                        << (heap::countsMalloc() ? "" : " (operator new only in this build)");
    for (int i = 0; i < 5; i++) EXPECT_TRUE(seen.ran[i]) << "the " << cycle::phaseName(cycle::kPhases[i]) << " never ran";
    EXPECT_GE(seen.transitions, 5) << "the cycle did not come round to the fall again";
    EXPECT_TRUE(seen.outline) << "no display drew the outline pass";
    EXPECT_TRUE(seen.minCount);
    EXPECT_TRUE(seen.maxCount);
}

// The counter itself sees an allocation made in the middle of the loop, so
// the zero above is not the counter missing everything.
int* volatile g_kept;  // escapes, so the allocation cannot be optimised away

TEST(IdleAlloc, CounterSeesAnAllocation) {
    const uint64_t before = heap::allocations();
    g_kept = new int(7);
    const uint64_t after = heap::allocations();
    delete g_kept;
    EXPECT_EQ(after - before, 1u);
}

}  // namespace
