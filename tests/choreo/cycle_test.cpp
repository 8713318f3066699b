// Phase cycle: the start of the first fall right after the clock start, and
// the end test of the fall, align and hold handlers: the boundary millisecond,
// the next phase's times and handler, the number and order of draws, and end
// times that wrap past the top of the 32-bit millisecond scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/orient.h"
#include "scene/sheets.h"
#include "support/reference.h"

namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Wrapping arithmetic on the millisecond scale, written without app.h's helpers.
int32_t wrapAdd(int32_t t, int64_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(t) + d));
}

int32_t wrapDiff(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(later) - earlier));
}

void resetWorld() {
    g_pi = static_cast<float>(std::atan2(0.0, -1.0));
    buildOrientTable();
    for (Sheet& s : g_sheets) s = Sheet{};
    for (Sheet& s : g_ghosts) s = Sheet{};
    g_activeCount = START_ACTIVE;
    g_target = 0;
    g_progress = 0.0f;
    g_phase = nullptr;
    g_phaseStart = 0;
    g_phaseEnd = 0;
    g_nowMs = 0;
    g_prevMs = 0;
    seedRand(1);
}

class CycleStart : public ::testing::Test {
protected:
    void SetUp() override { resetWorld(); }
};

// The first fall is timed from the clock start's millisecond and its duration
// is the first draw after the generator was seeded from the start second.
TEST_F(CycleStart, FirstFallTimedByFirstDrawAfterClockSeed) {
    const WallTime starts[] = {
        {0, 0}, {1, 999}, {1700000000, 123}, {-1, 500}, {kInt32Min, 1}, {kInt32Max, 998},
    };
    for (const WallTime& t : starts) {
        SCOPED_TRACE(testing::Message() << "start sec " << t.sec << " ms " << t.ms);
        resetWorld();
        startClock(t);
        startFirstPhase();

        RefRand ref{static_cast<uint32_t>(t.sec)};
        const int32_t duration = 9000 + (ref.next() & 0xFFF);
        EXPECT_EQ(g_phase, &phaseFall);
        EXPECT_EQ(g_phaseStart, t.ms);
        EXPECT_EQ(g_phaseStart, g_nowMs);
        EXPECT_EQ(g_phaseEnd, t.ms + duration);
        const int64_t length = static_cast<int64_t>(g_phaseEnd) - g_phaseStart;
        EXPECT_GE(length, 9000);
        EXPECT_LE(length, 13095);
        // Exactly one number was drawn: the stream goes on with the second one.
        EXPECT_EQ(nextRand(), ref.next());
    }
}

enum class Phase { Fall, Align, Hold };

struct EndCase {
    const char* name;
    Phase phase;
    PhaseHandler handler;
    PhaseHandler next;
    int32_t length;  // length of the running phase, ms
};

const EndCase kEndCases[] = {
    {"fall", Phase::Fall, &phaseFall, &phaseAlign, 10000},
    {"align", Phase::Align, &phaseAlign, &phaseHold, 800},
    {"hold", Phase::Hold, &phaseHold, &phaseSweep, 1000},
};

// Phase start times: an ordinary one, and one so near the top of the signed
// range that the end time wraps to a negative value.
const int32_t kStarts[] = {1000, kInt32Max - 300};

class CycleEnd : public ::testing::Test {
protected:
    void SetUp() override { resetWorld(); }

    // One idle turn's worth of work at time now: progress as the driver forms
    // it, then the running handler.
    static void turnAt(int32_t now) {
        g_nowMs = now;
        g_progress = static_cast<float>(static_cast<double>(wrapDiff(now, g_phaseStart)) /
                                        static_cast<double>(wrapDiff(g_phaseEnd, g_phaseStart)));
        g_phase();
    }
};

// With g_nowMs equal to the end time the phase goes on; one millisecond later
// it ends, and the next phase is timed from that moment with the duration the
// stream gives. Zeroed sheets never re-enter, so the fall's end draws only
// the heading and then the align duration.
TEST_F(CycleEnd, EndsOneMillisecondAfterEndTime) {
    constexpr uint32_t kSeed = 20240611u;
    RefRand probe{kSeed};
    ASSERT_NE(probe.next() & 0x7F, probe.next() & 0x7F) << "seed must tell the fall's two end draws apart";
    for (const EndCase& c : kEndCases) {
        for (int32_t start : kStarts) {
            SCOPED_TRACE(testing::Message() << c.name << " phase starting at " << start);
            resetWorld();
            seedRand(kSeed);
            g_phase = c.handler;
            g_target = 42;
            g_phaseStart = start;
            g_phaseEnd = wrapAdd(start, c.length);
            const int32_t end = g_phaseEnd;
            if (start > kInt32Max - c.length) {
                ASSERT_LT(end, 0) << "end time did not wrap";
            }

            // Times inside the phase, including both sides of the wrap for the
            // late start; none of them may end it.
            const int32_t inside[] = {start, wrapAdd(start, 300), wrapAdd(start, 301), wrapAdd(end, -1), end};
            for (int32_t now : inside) {
                turnAt(now);
                ASSERT_EQ(g_phase, c.handler) << "ended early at g_nowMs " << now << " (end " << end << ")";
                ASSERT_EQ(g_phaseStart, start) << "at g_nowMs " << now;
                ASSERT_EQ(g_phaseEnd, end) << "at g_nowMs " << now;
            }

            const int32_t late = wrapAdd(end, 1);
            turnAt(late);
            RefRand ref{kSeed};
            int32_t duration = 0;
            int32_t target = 42;
            switch (c.phase) {
                case Phase::Fall:
                    target = ref.next() & 0x7F;
                    duration = 768 + (ref.next() & 0x7F);
                    break;
                case Phase::Align:
                    duration = 1000;
                    break;
                case Phase::Hold:
                    duration = 9000 + (ref.next() & 0xFFF);
                    break;
            }
            EXPECT_EQ(g_phase, c.next) << "at g_nowMs " << late;
            EXPECT_EQ(g_phaseStart, late);
            EXPECT_EQ(g_phaseEnd, wrapAdd(late, duration)) << "expected duration " << duration;
            EXPECT_EQ(g_target, target);
            // No draw before the end, the listed ones at it, none beyond them.
            EXPECT_EQ(nextRand(), ref.next());
        }
    }
}

}  // namespace
