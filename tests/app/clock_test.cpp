// The shell's clock and window extents: the clock start, the millisecond
// scale across second boundaries and across the ends of the 32-bit range,
// the wall-clock reading itself, and the frustum extents from a reshape.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>

#include "app/app.h"
#include "scene/sheets.h"
#include "support/reference.h"

namespace {

// The millisecond scale computed here in 64-bit arithmetic and reduced to
// two's-complement 32 bits: seconds since the start (mod 2^32) * 1000 + ms.
int32_t expectedMs(int32_t startSec, WallTime t) {
    const uint64_t secs = static_cast<uint32_t>(static_cast<int64_t>(t.sec) - static_cast<int64_t>(startSec));
    const uint64_t ms = secs * 1000u + static_cast<uint64_t>(t.ms);
    return static_cast<int32_t>(static_cast<uint32_t>(ms & 0xFFFFFFFFu));
}

class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        g_startSec = 0;
        g_nowMs = 0;
        g_prevMs = 0;
        g_activeCount = 2000;
        g_camAngle = 2.5f;
        seedRand(1);
    }
};

TEST_F(Clock, StartSetsScaleCountAngleAndSeed) {
    const WallTime starts[] = {{1700000000, 437}, {1700000001, 0}, {1700000002, 999}, {INT32_MAX, 12}};
    for (const WallTime& t : starts) {
        SetUp();
        SCOPED_TRACE(::testing::Message() << "start reading " << t.sec << " s " << t.ms << " ms");
        startClock(t);
        EXPECT_EQ(g_startSec, t.sec);
        EXPECT_EQ(g_nowMs, t.ms);
        EXPECT_EQ(g_prevMs, t.ms - 31);
        EXPECT_EQ(g_activeCount, 512);
        EXPECT_EQ(g_camAngle, 0.0f);
        // The generator was seeded with the start second.
        RefRand ref{static_cast<uint32_t>(t.sec)};
        for (int i = 0; i < 4; i++) EXPECT_EQ(nextRand(), ref.next()) << "draw " << i << " after the start";
    }
}

TEST_F(Clock, ScaleRunsOnAcrossSecondBoundaries) {
    const int32_t T = 1700000123;
    startClock({T, 998});
    sampleClock({T + 1, 5});
    EXPECT_EQ(g_nowMs, 1005);
    EXPECT_EQ(g_prevMs, 998);
    // Two samples with nothing between them each shift g_prevMs.
    sampleClock({T + 1, 40});
    EXPECT_EQ(g_prevMs, 1005);
    EXPECT_EQ(g_nowMs, 1040);
    sampleClock({T + 61, 0});
    EXPECT_EQ(g_prevMs, 1040);
    EXPECT_EQ(g_nowMs, 61000);
}

// Readings whose second has wrapped past INT32_MAX to negative values, and a
// run long enough for g_nowMs itself to wrap: the scale follows the wrapped
// arithmetic, and consecutive samples still differ by the true interval.
TEST_F(Clock, ScaleAcrossTheEndsOfThe32BitRange) {
    struct Run {
        WallTime start;
        int64_t firstOffsetSec;  // seconds after the start of the first reading
        int32_t firstMs;
    };
    const Run runs[] = {
        {{INT32_MAX - 1, 500}, 0, 600},     // second wraps to negative during the run
        {{INT32_MAX, 999}, 0, 999},
        {{1700000000, 0}, 2147483, 600},    // g_nowMs passes INT32_MAX (2147483.647 s)
        {{INT32_MAX - 3, 250}, 2147483, 0}, // both at once
        {{INT32_MAX - 3, 250}, 4294967, 0}, // g_nowMs passes 2^32 ms and is positive again
    };
    for (const Run& run : runs) {
        SetUp();
        SCOPED_TRACE(::testing::Message() << "start " << run.start.sec << " s " << run.start.ms << " ms");
        startClock(run.start);
        // 64-bit wall time in ms of the current reading, and the step between readings.
        int64_t wall = (static_cast<int64_t>(run.start.sec) + run.firstOffsetSec) * 1000 + run.firstMs;
        int64_t prevWall = static_cast<int64_t>(run.start.sec) * 1000 + run.start.ms;
        bool first = true;
        for (int i = 0; i < 60; i++) {
            const int64_t secs64 = wall >= 0 ? wall / 1000 : (wall - 999) / 1000;
            const WallTime t{static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(secs64))),
                             static_cast<int32_t>(wall - secs64 * 1000)};
            const int32_t before = g_nowMs;
            sampleClock(t);
            SCOPED_TRACE(::testing::Message() << "reading " << t.sec << " s " << t.ms << " ms");
            ASSERT_EQ(g_prevMs, before);
            ASSERT_EQ(g_nowMs, expectedMs(run.start.sec, t));
            if (!first) {
                ASSERT_EQ(msDiff(g_nowMs, g_prevMs), wall - prevWall);
            }
            first = false;
            prevWall = wall;
            wall += 17 + (i % 5) * 13;  // steps of 17..69 ms cross several second boundaries
        }
    }
}

// The wrap points themselves, stated directly.
TEST_F(Clock, WrapPoints) {
    startClock({INT32_MAX, 0});
    sampleClock({INT32_MIN, 250});  // one second later, second counter wrapped
    EXPECT_EQ(g_nowMs, 1250);
    sampleClock({INT32_MIN + 2, 0});
    EXPECT_EQ(g_nowMs, 3000);

    startClock({1000, 0});
    sampleClock({1000 + 2147483, 647});
    EXPECT_EQ(g_nowMs, INT32_MAX);
    sampleClock({1000 + 2147483, 648});
    EXPECT_EQ(g_nowMs, INT32_MIN);
    EXPECT_EQ(msDiff(g_nowMs, g_prevMs), 1);
    EXPECT_TRUE(msLater(g_nowMs, g_prevMs));
}

TEST_F(Clock, ReadWallTimeAgreesWithTime) {
    for (int i = 0; i < 5; i++) {
        const std::time_t before = std::time(nullptr);
        const WallTime w = readWallTime();
        const std::time_t after = std::time(nullptr);
        EXPECT_GE(w.ms, 0);
        EXPECT_LE(w.ms, 999);
        // Seconds modulo 2^32, compared by wrapped difference.
        const int32_t fromBefore = msDiff(w.sec, static_cast<int32_t>(static_cast<uint32_t>(before)));
        const int32_t fromAfter = msDiff(w.sec, static_cast<int32_t>(static_cast<uint32_t>(after)));
        EXPECT_GE(fromBefore, -2) << "reading " << w.sec << ", time() before " << before;
        EXPECT_LE(fromAfter, 2) << "reading " << w.sec << ", time() after " << after;
    }
}

TEST(Extents, FromWindowSize) {
    const struct {
        int w;
        int h;
        float x;
        float y;
    } cases[] = {
        {800, 600, 1.3333334f, 1.0f},
        {600, 800, 1.0f, 1.3333334f},
        {500, 500, 1.0f, 1.0f},
        {1, 1, 1.0f, 1.0f},
        {1920, 1080, static_cast<float>(1920.0 / 1080.0), 1.0f},
        {300, 1000, 1.0f, static_cast<float>(1000.0 / 300.0)},
        {801, 800, static_cast<float>(801.0 / 800.0), 1.0f},
    };
    for (const auto& c : cases) {
        g_frustumX = g_frustumY = -7.0f;
        setExtents(c.w, c.h);
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(g_winW, c.w);
        EXPECT_EQ(g_winH, c.h);
        EXPECT_EQ(g_frustumX, c.x);
        EXPECT_EQ(g_frustumY, c.y);
    }
    EXPECT_EQ(1.3333334f, static_cast<float>(4.0 / 3.0));
}

// An empty window keeps the previous extents; the next real size sets both.
TEST(Extents, ZeroSizeKeepsPreviousExtents) {
    setExtents(800, 600);
    const struct {
        int w;
        int h;
    } empty[] = {{0, 600}, {800, 0}, {0, 0}};
    for (const auto& e : empty) {
        setExtents(e.w, e.h);
        SCOPED_TRACE(::testing::Message() << e.w << " x " << e.h);
        EXPECT_EQ(g_winW, e.w);
        EXPECT_EQ(g_winH, e.h);
        EXPECT_EQ(g_frustumX, 1.3333334f);
        EXPECT_EQ(g_frustumY, 1.0f);
    }
    setExtents(600, 800);
    EXPECT_EQ(g_frustumX, 1.0f);
    EXPECT_EQ(g_frustumY, 1.3333334f);
    setExtents(0, 0);
    setExtents(700, 700);
    EXPECT_EQ(g_frustumX, 1.0f);
    EXPECT_EQ(g_frustumY, 1.0f);
}

}  // namespace
