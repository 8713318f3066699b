// Frame driver: the load control (count correction, limits, outline flag),
// the camera, the phase progress, and the one handler call per turn, with
// frame times up to the ends of the 32-bit range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <iomanip>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

namespace {

// A handler that records how it was called and what the turn had set.
struct HandlerLog {
    int calls;
    int32_t count;
    float progress;
    int32_t outline;
    float camAngle;
    float camHeight;
} g_log;

void recordingHandler() {
    g_log.calls++;
    g_log.count = g_activeCount;
    g_log.progress = g_progress;
    g_log.outline = g_outline;
    g_log.camAngle = g_camAngle;
    g_log.camHeight = g_camHeight;
}

// Within `ulps` float ulps of expected.
::testing::AssertionResult withinUlps(float actual, float expected, int ulps) {
    const float mag = std::fabs(expected);
    const float ulp = std::nextafter(mag, INFINITY) - mag;
    if (std::fabs(actual - expected) <= ulps * ulp) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << std::setprecision(9) << actual << ", expected " << expected;
}

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        g_pi = static_cast<float>(std::atan2(0.0, -1.0));
        g_log = {};
        g_phase = recordingHandler;
        g_phaseStart = 4000;
        g_phaseEnd = 13000;
        g_activeCount = 1000;
        g_outline = 0;
        g_camAngle = 0.0f;
        g_camHeight = 0.0f;
        g_progress = -1.0f;
    }
    // One turn that measures a frame time of d ms ending at `now`.
    static void turn(int32_t now, int32_t d) {
        g_nowMs = now;
        g_prevMs = msAdd(now, -d);
        driveFrame();
    }
};

// The count correction: truncating quotient of (d - 31) / 4, nothing inside
// the band 27..35 ms.
TEST_F(Driver, CountCorrectionTable) {
    const struct {
        int32_t d;
        int32_t change;
    } cases[] = {
        {31, 0}, {35, 0},  {27, 0},  {36, -1},  {26, +1}, {39, -2},      {23, +2},
        {47, -4}, {100, -17}, {10, +5}, {0, +7}, {1031, -250}, {-1000, +257},
        {34, 0}, {28, 0},  {38, -1}, {40, -2},  {22, +2}, {19, +3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "d = " << c.d << ", count 1000");
        EXPECT_EQ(adjustCount(1000, c.d), 1000 + c.change);
        SetUp();
        turn(8000, c.d);
        EXPECT_EQ(g_activeCount, 1000 + c.change);
        EXPECT_EQ(g_log.calls, 1);
        EXPECT_EQ(g_log.count, 1000 + c.change) << "count seen by the handler";
        EXPECT_EQ(g_outline, 0);
    }
}

TEST_F(Driver, CountLimitsAndOutline) {
    const struct {
        int32_t count;
        int32_t d;
        int32_t expected;
        int32_t outline;
    } cases[] = {
        {128, 100, 128, 0},
        {128, 1031, 128, 0},
        {128, 100000, 128, 0},
        {128, 36, 128, 0},
        {130, 100, 128, 0},      // 113, raised to the lower limit
        {128, 26, 129, 0},
        {2048, 26, 2048, 1},
        {2048, 0, 2048, 1},
        {2048, -1000, 2048, 1},
        {2048, 31, 2048, 1},
        {2048, 35, 2048, 1},
        {2048, 36, 2047, 0},     // outline off in the same turn
        {2047, 26, 2048, 1},     // outline on in the same turn
        {2047, 31, 2047, 0},
        {2046, 0, 2048, 1},      // 2053, lowered to the upper limit
        {512, 31, 512, 0},       // the first turn before any display
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << ", d = " << c.d);
        EXPECT_EQ(adjustCount(c.count, c.d), c.expected);
        SetUp();
        g_activeCount = c.count;
        g_outline = 1 - c.outline;  // must be overwritten either way
        turn(20000, c.d);
        EXPECT_EQ(g_activeCount, c.expected);
        EXPECT_EQ(g_outline, c.outline);
        EXPECT_EQ(g_log.calls, 1);
        EXPECT_EQ(g_log.count, c.expected);
        EXPECT_EQ(g_log.outline, c.outline);
    }
}

// Frame times at and near the ends of the 32-bit range, directly and as the
// wrapped difference of two times: slow frames go to 128, fast or negative
// (clock set back) ones to 2048, and nothing overflows on the way.
TEST_F(Driver, ExtremeFrameTimesClamp) {
    const struct {
        int32_t count;
        int32_t d;
        int32_t expected;
    } direct[] = {
        {1000, INT32_MAX, 128},     {2048, INT32_MAX, 128},     {1000, INT32_MAX - 30, 128},
        {1000, INT32_MIN, 2048},    {128, INT32_MIN, 2048},     {1000, INT32_MIN + 1, 2048},
        {1000, INT32_MIN + 31, 2048}, {1000, -1, 1008},         {1000, 1 << 30, 128},
    };
    for (const auto& c : direct) {
        EXPECT_EQ(adjustCount(c.count, c.d), c.expected) << "count " << c.count << ", d = " << c.d;
    }

    const struct {
        int32_t prev;
        int32_t now;
        int32_t expected;  // from 1000
    } wrapped[] = {
        {INT32_MAX, INT32_MIN + 5, 1006},  // 6 ms across the wrap: e = -25
        {INT32_MIN + 5, INT32_MAX, 1009},  // set back 6 ms across the wrap: e = -37
        {INT32_MAX - 40, INT32_MIN + 30, 1000 - (71 - 31) / 4},
        {0, INT32_MIN, 2048},              // difference INT32_MIN: set back by 2^31 ms
        {INT32_MIN, 0, 2048},
        {1, INT32_MIN, 128},               // difference INT32_MAX
        {-1, INT32_MAX, 2048},             // difference INT32_MIN
        {100000, -5000000, 2048},
        {-5000000, 100000, 128},
    };
    for (const auto& c : wrapped) {
        SetUp();
        g_prevMs = c.prev;
        g_nowMs = c.now;
        g_phaseStart = c.prev;
        g_phaseEnd = msAdd(c.prev, 9000);
        driveFrame();
        SCOPED_TRACE(::testing::Message() << "g_prevMs " << c.prev << ", g_nowMs " << c.now);
        EXPECT_EQ(g_activeCount, c.expected);
        EXPECT_EQ(g_outline, c.expected == 2048 ? 1 : 0);
        EXPECT_EQ(g_log.calls, 1);
        EXPECT_TRUE(std::isfinite(g_camAngle));
        EXPECT_LE(std::fabs(g_camAngle), 2.0f * g_pi);
        EXPECT_LE(std::fabs(g_camHeight), 1.0f);
        EXPECT_TRUE(std::isfinite(g_progress));
    }
}

TEST_F(Driver, CameraAngle) {
    const float halfPi = static_cast<float>(M_PI / 2);
    const struct {
        int32_t now;
        float expected;
    } cases[] = {
        {12500, halfPi},
        {25000, static_cast<float>(M_PI)},
        {37500, static_cast<float>(3 * M_PI / 2)},
        {62500, halfPi},   // one revolution per 50 s
        {-12500, -halfPi}, // truncating remainder keeps the sign
        {-62500, -halfPi},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(withinUlps(camAngleAt(c.now), c.expected, 1)) << "camAngleAt(" << c.now << ")";
    }
    for (int32_t now : {0, 50000, 100000, -50000}) {
        EXPECT_EQ(camAngleAt(now), 0.0f) << "camAngleAt(" << now << ")";
    }
    // In [0, 2pi) for non-negative times, just below 2pi at the end of a turn.
    for (int32_t now = 0; now < 200000; now += 499) {
        const float a = camAngleAt(now);
        ASSERT_GE(a, 0.0f) << "camAngleAt(" << now << ")";
        ASSERT_LT(a, static_cast<float>(2 * M_PI)) << "camAngleAt(" << now << ")";
    }
    EXPECT_TRUE(withinUlps(camAngleAt(49999), static_cast<float>(2 * M_PI * 49999 / 50000), 2));
}

// Bit-exact against the stated evaluation: the truncating remainder, then
// (remainder * 4e-5) * pi in double, rounded once to float; likewise the
// height with the float constant nearest 1e-4.
TEST_F(Driver, CameraMatchesStatedEvaluation) {
    const double pi = g_pi;
    const double bob = static_cast<double>(1e-4f);
    for (int64_t t = -120000; t <= 120000; t += 37) {
        const int32_t now = static_cast<int32_t>(t);
        const float angle = static_cast<float>(static_cast<double>(now % 50000) * 4e-5 * pi);
        const float height = static_cast<float>(std::sin(static_cast<double>(now % 20000) * bob * pi));
        ASSERT_EQ(camAngleAt(now), angle) << "camAngleAt(" << now << ")";
        ASSERT_EQ(camHeightAt(now), height) << "camHeightAt(" << now << ")";
    }
    for (int32_t now : {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1}) {
        EXPECT_EQ(camAngleAt(now), static_cast<float>(static_cast<double>(now % 50000) * 4e-5 * pi)) << now;
        EXPECT_EQ(camHeightAt(now), static_cast<float>(std::sin(static_cast<double>(now % 20000) * bob * pi))) << now;
    }
}

TEST_F(Driver, CameraHeight) {
    const struct {
        int32_t now;
        float expected;
    } ends[] = {{5000, 1.0f}, {15000, -1.0f}, {25000, 1.0f}, {-5000, -1.0f}, {-15000, 1.0f}};
    for (const auto& c : ends) {
        EXPECT_TRUE(withinUlps(camHeightAt(c.now), c.expected, 1)) << "camHeightAt(" << c.now << ")";
    }
    for (int32_t now : {0, 10000, 20000, 40000, -10000}) {
        EXPECT_LE(std::fabs(camHeightAt(now)), 1e-8f) << "camHeightAt(" << now << ")";
    }
    // An interior point against double-precision sine of the 20 s period.
    EXPECT_NEAR(camHeightAt(2500), std::sin(M_PI / 4), 1e-6);
    EXPECT_NEAR(camHeightAt(-17500), std::sin(M_PI / 4), 1e-6);
}

// driveFrame stores the same camera values that the functions give for
// g_nowMs, before the handler runs.
TEST_F(Driver, TurnSetsCameraBeforeHandler) {
    const struct {
        int32_t now;
        float angle;
        float height;
    } cases[] = {
        {25000, static_cast<float>(M_PI), 1.0f},         // 25000 mod 20000 = 5000: the top
        {12500, static_cast<float>(M_PI / 2), static_cast<float>(-M_SQRT1_2)},
        {35000, static_cast<float>(M_PI * 1.4), -1.0f},  // 35000 mod 20000 = 15000: the bottom
    };
    for (const auto& c : cases) {
        SetUp();
        turn(c.now, 31);
        SCOPED_TRACE(::testing::Message() << "g_nowMs " << c.now);
        EXPECT_TRUE(withinUlps(g_camAngle, c.angle, 2));
        EXPECT_NEAR(g_camHeight, c.height, 1e-6);
        EXPECT_EQ(g_log.camAngle, g_camAngle) << "angle seen by the handler";
        EXPECT_EQ(g_log.camHeight, g_camHeight) << "height seen by the handler";
    }
}

TEST_F(Driver, Progress) {
    const struct {
        int32_t start;
        int32_t end;
        int32_t now;
    } cases[] = {
        {4000, 13000, 4000},
        {4000, 13000, 8500},
        {4000, 13000, 13000},
        {4000, 13000, 13001},
        {4000, 13000, 13050},
        {INT32_MAX - 100, INT32_MIN + 8899, INT32_MIN + 4399},  // phase across the wrap
        {-9000, -768, -768 + 40},
    };
    for (const auto& c : cases) {
        SetUp();
        g_phaseStart = c.start;
        g_phaseEnd = c.end;
        turn(c.now, 31);
        const double elapsed = static_cast<double>(static_cast<int64_t>(c.now) - c.start);
        const double duration = static_cast<double>(static_cast<int64_t>(c.end) - c.start);
        // The wrapped cases are within 2^31 of each other as true times.
        const double e = elapsed < -2147483648.0 ? elapsed + 4294967296.0 : elapsed;
        const double du = duration < -2147483648.0 ? duration + 4294967296.0 : duration;
        const float want = static_cast<float>(e / du);
        SCOPED_TRACE(::testing::Message() << "start " << c.start << ", end " << c.end << ", now " << c.now);
        EXPECT_EQ(g_progress, want);
        EXPECT_EQ(g_log.calls, 1);
        EXPECT_EQ(g_log.progress, want) << "progress seen by the handler";
        EXPECT_EQ(g_phaseStart, c.start);  // the driver leaves the phase times alone
        EXPECT_EQ(g_phaseEnd, c.end);
    }
    // The stated points directly.
    SetUp();
    turn(4000, 31);
    EXPECT_EQ(g_progress, 0.0f);
    turn(8500, 31);
    EXPECT_EQ(g_progress, 0.5f);
    turn(13001, 31);
    EXPECT_GT(g_progress, 1.0f);
    SetUp();
    g_phaseStart = INT32_MAX - 100;
    g_phaseEnd = msAdd(g_phaseStart, 9000);
    turn(msAdd(g_phaseStart, 4500), 31);
    EXPECT_EQ(g_progress, 0.5f);
}

// Two turns with no clock sample between them: the same correction twice,
// the camera and the progress unchanged, one handler call each.
TEST_F(Driver, TwoTurnsWithoutSample) {
    g_prevMs = 7953;
    g_nowMs = 8000;  // d = 47: -4 per turn
    driveFrame();
    const float angle = g_camAngle;
    const float height = g_camHeight;
    const float progress = g_progress;
    EXPECT_EQ(g_activeCount, 996);
    EXPECT_EQ(g_log.calls, 1);
    driveFrame();
    EXPECT_EQ(g_activeCount, 992);
    EXPECT_EQ(g_log.calls, 2);
    EXPECT_EQ(g_log.count, 992);
    EXPECT_EQ(g_camAngle, angle);
    EXPECT_EQ(g_camHeight, height);
    EXPECT_EQ(g_progress, progress);
    EXPECT_EQ(g_nowMs, 8000);
    EXPECT_EQ(g_prevMs, 7953);
}

}  // namespace

namespace {

// Duration-relative progress as the design forms it, from exact integers.
float progressOf(int32_t now, int32_t start, int32_t end) {
    return static_cast<float>(static_cast<double>(msDiff(now, start)) / static_cast<double>(msDiff(end, start)));
}

// The clock sample that lands on `now` on the millisecond scale, with the
// clock started at second 0: any 32-bit value is some second and millisecond.
void sampleAt(int32_t now) {
    g_startSec = 0;
    const uint32_t u = static_cast<uint32_t>(now);
    sampleClock(WallTime{static_cast<int32_t>(u / 1000u), static_cast<int32_t>(u % 1000u)});
}

// A clock sample more than a second after the previous one (a pause), or one
// set back past the start of the running phase: the phase's start and end
// move by the step, so the turn sees the progress of the sample before it
// and the phase keeps its remaining time. Shorter steps, a step back that
// stays within the phase, and every ordinary frame leave the phase alone.
TEST_F(Driver, ClockStepsMoveThePhase) {
    const int32_t hour = 3600 * 1000;
    const int32_t day = 24 * hour;
    const struct {
        const char* what;
        int32_t start, end, prev, now;
        bool moved;
    } cases[] = {
        {"a pause of exactly 1000 ms", 4000, 13000, 8500, 9500, false},
        {"a pause of 1001 ms", 4000, 13000, 8500, 9501, true},
        {"a pause of 3 s", 4000, 13000, 8500, 11500, true},
        {"a pause past the phase end", 4000, 13000, 12990, 12990 + hour, true},
        {"a pause of a day", 4000, 13000, 8500, 8500 + day, true},
        {"a pause across the top of the scale", INT32_MAX - 100, INT32_MIN + 8899, INT32_MAX - 50,
         msAdd(INT32_MAX - 50, day), true},
        {"an hour back at p = 0.5", 4000, 13000, 8500, 8500 - hour, true},
        {"a day back at p = 0.5", 4000, 13000, 8500, 8500 - day, true},
        {"an hour back in the first frame", 4000, 13000, 4000, 4000 - hour, true},
        {"an hour back from a phase across the wrap", INT32_MAX - 100, INT32_MIN + 8899, INT32_MIN + 4399,
         msAdd(INT32_MIN + 4399, -hour), true},
        {"an hour back onto the wrap", -1000, 8000, 3000, msAdd(3000, -hour), true},
        {"one ms before the phase start", 4000, 4768, 4010, 3999, true},
        {"2 s back within a phase 4.5 s old", 4000, 13000, 8500, 6500, false},
        {"back to the phase start exactly", 4000, 13000, 8500, 4000, false},
        {"an ordinary frame", 4000, 13000, 8500, 8531, false},
    };
    for (const auto& c : cases) {
        SetUp();
        g_phaseStart = c.start;
        g_phaseEnd = c.end;
        g_nowMs = c.prev;
        sampleAt(c.now);
        ASSERT_EQ(g_nowMs, c.now);
        ASSERT_EQ(g_prevMs, c.prev);
        driveFrame();
        SCOPED_TRACE(c.what);
        const int32_t step = msDiff(c.now, c.prev);
        const int32_t start = c.moved ? msAdd(c.start, step) : c.start;
        const int32_t end = c.moved ? msAdd(c.end, step) : c.end;
        EXPECT_EQ(g_phaseStart, start);
        EXPECT_EQ(g_phaseEnd, end);
        EXPECT_EQ(msDiff(g_phaseEnd, g_phaseStart), msDiff(c.end, c.start)) << "duration kept";
        // Moved, the turn sees the progress of the sample before the step.
        const float want = c.moved ? progressOf(c.prev, c.start, c.end) : progressOf(c.now, c.start, c.end);
        EXPECT_EQ(g_progress, want);
        EXPECT_GE(g_progress, 0.0f);
        EXPECT_EQ(g_log.calls, 1);
        EXPECT_EQ(g_log.progress, want) << "progress seen by the handler";
        EXPECT_EQ(g_activeCount, adjustCount(1000, step)) << "the count follows the frame time as ever";
    }
}

// The clock rules act once per sample: a second idle turn before the next
// sample moves nothing again, and a second display before the idle turn
// keeps the move of the first.
TEST_F(Driver, ClockStepsMoveThePhaseOncePerSample) {
    for (int32_t step : {-3600 * 1000, 5000}) {
        SCOPED_TRACE(::testing::Message() << "a step of " << step << " ms");
        SetUp();
        g_nowMs = 8500;
        sampleAt(8500 + step);
        driveFrame();
        const int32_t start = g_phaseStart;
        const int32_t end = g_phaseEnd;
        EXPECT_EQ(start, 4000 + step);
        EXPECT_EQ(g_progress, 0.5f);
        driveFrame();
        EXPECT_EQ(g_phaseStart, start);
        EXPECT_EQ(g_phaseEnd, end);
        EXPECT_EQ(g_progress, 0.5f);
        EXPECT_EQ(g_log.calls, 2);

        SetUp();
        g_nowMs = 8500;
        sampleAt(8500 + step);
        sampleAt(8500 + step + 450);  // two displays in a row
        driveFrame();
        EXPECT_EQ(g_phaseStart, 4000 + step);
        EXPECT_EQ(g_progress, progressOf(8950, 4000, 13000));
        EXPECT_EQ(g_activeCount, adjustCount(1000, 450)) << "the turn measures the last interval only";
    }
}

}  // namespace
