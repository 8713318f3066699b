// Sheet pool: the generator's exact sequence, the two scaled draws, toIndex,
// wrapXZ, the seeded starting cloud and the phase-start snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>

#include "scene/sheets.h"
#include "support/reference.h"

namespace {

// The state that the generator must be in for its next state to be `after`:
// invert the step with the multiplicative inverse of 214013 modulo 2^32.
uint32_t stateBefore(uint32_t after) {
    const uint32_t a = 214013u;
    uint32_t inv = a;  // correct to 3 bits for odd a; each Newton step doubles that
    for (int i = 0; i < 5; i++) inv *= 2u - a * inv;
    return (after - 2531011u) * inv;
}

// Within two float ulps of the eight-digit expected value.
::testing::AssertionResult near(float actual, float expected) {
    const float mag = std::fabs(expected);
    const float ulp = std::nextafter(mag, std::numeric_limits<float>::infinity()) - mag;
    if (std::fabs(actual - expected) <= 2.0f * ulp) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << std::setprecision(9) << actual << ", expected " << expected;
}

class SheetPool : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(g_sheets, 0, sizeof g_sheets);
        std::memset(g_ghosts, 0, sizeof g_ghosts);
        g_activeCount = 512;
        seedRand(1);
    }
};

TEST_F(SheetPool, GeneratorSequenceFromStateOne) {
    const int32_t expected[8] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int i = 0; i < 8; i++) EXPECT_EQ(nextRand(), expected[i]) << "result " << i << " from state 1";
}

TEST_F(SheetPool, GeneratorAfterSeedZero) {
    seedRand(0);
    EXPECT_EQ(nextRand(), 38);
}

// A long run from a few states against the reference, including states with
// the top bit set, so a signed or narrower state would show.
TEST_F(SheetPool, GeneratorMatchesReference) {
    for (uint32_t seed : {1u, 0u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
        seedRand(seed);
        RefRand ref{seed};
        for (int i = 0; i < 20000; i++) {
            const int32_t want = ref.next();
            const int32_t got = nextRand();
            ASSERT_EQ(got, want) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST_F(SheetPool, StateBeforeHelperInvertsTheStep) {
    for (uint32_t after : {0u, 1u, 0x0FFF0000u, 0x08000000u, 0xDEADBEEFu}) {
        RefRand ref{stateBefore(after)};
        ref.next();
        EXPECT_EQ(ref.state, after);
    }
}

TEST_F(SheetPool, RandScaledEnds) {
    struct Case {
        uint32_t r;
        float span;
        float offset;
        float expected;
    };
    const Case cases[] = {
        {0, 640, 320, -320.0f},       {4095, 640, 320, 320.0f},     {2048, 640, 320, 0.078144081f},
        {0, 192, 96, -96.0f},         {4095, 192, 96, 96.0f},       {0, 320, 640, -640.0f},
        {4095, 320, 640, -320.0f},    {0, 320, 160, -160.0f},       {4095, 320, 160, 160.0f},
    };
    for (const Case& c : cases) {
        // Bits above the low 12 of the result must be ignored, so set some.
        for (uint32_t high : {0u, 0x5000u}) {
            seedRand(stateBefore((c.r | high) << 16));
            const float got = randScaled(c.span, c.offset);
            SCOPED_TRACE(::testing::Message() << "r " << c.r << " (result " << (c.r | high) << "), randScaled("
                                              << c.span << ", " << c.offset << ")");
            if (c.r == 0 || c.r == 4095) {
                EXPECT_EQ(got, c.expected);  // the interval's ends are exact
            } else {
                EXPECT_TRUE(near(got, c.expected));
                const float recomputed = static_cast<float>(double(c.r) * 0.0002442002442002442 * c.span - c.offset);
                EXPECT_EQ(got, recomputed);
            }
        }
    }
}

TEST_F(SheetPool, Rand7IsLowSevenBits) {
    RefRand ref{1};
    for (int i = 0; i < 1000; i++) {
        const int32_t want = ref.next() & 0x7F;
        ASSERT_EQ(rand7(), want) << "draw " << i;
    }
}

TEST_F(SheetPool, ToIndex) {
    const struct {
        double v;
        int32_t expected;
    } cases[] = {
        {127.9, 127}, {128.0, 0}, {160.5, 32}, {-0.5, 0}, {-3.2, 125}, {-128.0, 0},
        {-10.0, 118}, {0.0, 0},   {255.99, 127}, {-127.5, 1}, {1e6 + 3.7, (1000003 & 0x7F)},
    };
    for (const auto& c : cases) EXPECT_EQ(toIndex(c.v), c.expected) << "toIndex(" << c.v << ")";
}

TEST_F(SheetPool, WrapXZ) {
    const struct {
        Vec3 in;
        Vec3 out;
    } cases[] = {
        {{-320.0f, 7.0f, 0.0f}, {-320.0f, 7.0f, 0.0f}},          // the low edge stays
        {{-320.5f, 0.0f, 0.0f}, {319.5f, 0.0f, 0.0f}},
        {{960.25f, 0.0f, 0.0f}, {-319.75f, 0.0f, 0.0f}},         // two subtractions
        {{0.0f, 0.0f, 320.0f}, {0.0f, 0.0f, 320.0f}},            // the high edge stays
        {{0.0f, -1000.0f, 0.0f}, {0.0f, -1000.0f, 0.0f}},        // y is never wrapped
        {{320.0f, 5000.0f, -320.0f}, {320.0f, 5000.0f, -320.0f}},
        {{100.0f, 0.0f, -330.0f}, {100.0f, 0.0f, 310.0f}},
        {{-1000.0f, 0.0f, 1000.0f}, {280.0f, 0.0f, -280.0f}},
    };
    for (const auto& c : cases) {
        Sheet s{};
        s.pos = c.in;
        s.base = {1, 2, 3};
        s.vel = {4, 5, 6};
        wrapXZ(s);
        SCOPED_TRACE(::testing::Message() << "pos (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")");
        EXPECT_EQ(s.pos.x, c.out.x);
        EXPECT_EQ(s.pos.y, c.out.y);
        EXPECT_EQ(s.pos.z, c.out.z);
        EXPECT_EQ(s.base.x, 1.0f);  // nothing but pos.x and pos.z moves
        EXPECT_EQ(s.vel.z, 6.0f);
    }
}

struct SeededSheet {
    int index;
    Vec3 base;
    Vec3 vel;
    int32_t pitch;
    int32_t yaw;
};

TEST_F(SheetPool, SeededListedSheets) {
    const SeededSheet cases[] = {
        {0, {-313.59219f, 29.772894f, 193.56288f}, {1.6644689f, -371.49695f, -5.7904763f}, 97, 46},
        {1, {52.903542f, -68.532356f, -43.526253f}, {90.795601f, -605.38220f, 71.337730f}, 113, 107},
        {2047, {-117.45055f, -209.81685f, 230.75946f}, {28.436630f, -332.65933f, 58.584614f}, 24, 31},
    };
    seedSheets();
    for (const SeededSheet& c : cases) {
        const Sheet& s = g_sheets[c.index];
        SCOPED_TRACE(::testing::Message() << "sheet " << c.index);
        EXPECT_TRUE(near(s.base.x, c.base.x)) << "base.x";
        EXPECT_TRUE(near(s.base.y, c.base.y)) << "base.y";
        EXPECT_TRUE(near(s.base.z, c.base.z)) << "base.z";
        EXPECT_TRUE(near(s.vel.x, c.vel.x)) << "vel.x";
        EXPECT_TRUE(near(s.vel.y, c.vel.y)) << "vel.y";
        EXPECT_TRUE(near(s.vel.z, c.vel.z)) << "vel.z";
        EXPECT_EQ(s.pitch, c.pitch);
        EXPECT_EQ(s.basePitch, c.pitch);
        EXPECT_EQ(s.yaw, c.yaw);
        EXPECT_EQ(s.baseYaw, c.yaw);
    }
}

// Every sheet against the eight draws in their stated order, from a
// reference generator; pos stays zero and the ghosts are not touched.
TEST_F(SheetPool, SeededPoolMatchesDrawOrder) {
    seedSheets();
    RefRand ref{1};
    int bad = 0;
    for (int i = 0; i < SHEET_COUNT; i++) {
        Sheet want{};
        want.base.x = ref.scaled(640, 320);
        want.vel.x = ref.scaled(192, 96);
        want.base.y = ref.scaled(640, 320);
        want.vel.z = ref.scaled(192, 96);
        want.pitch = want.basePitch = ref.next() & 0x7F;
        want.vel.y = ref.scaled(320, 640);
        want.base.z = ref.scaled(640, 320);
        want.yaw = want.baseYaw = ref.next() & 0x7F;
        if (std::memcmp(&g_sheets[i], &want, sizeof want) != 0 && bad++ < 5) {
            const Sheet& s = g_sheets[i];
            ADD_FAILURE() << "sheet " << i << ": got base (" << s.base.x << ", " << s.base.y << ", " << s.base.z
                          << ") vel (" << s.vel.x << ", " << s.vel.y << ", " << s.vel.z << ") pos (" << s.pos.x
                          << ", " << s.pos.y << ", " << s.pos.z << ") pitch " << s.pitch << "/" << s.basePitch
                          << " yaw " << s.yaw << "/" << s.baseYaw << "; expected base (" << want.base.x << ", "
                          << want.base.y << ", " << want.base.z << ") vel (" << want.vel.x << ", " << want.vel.y
                          << ", " << want.vel.z << ") pitch " << want.pitch << " yaw " << want.yaw;
        }
    }
    EXPECT_EQ(bad, 0);
    // The 16384 draws are all used up: the next result is the 16385th.
    EXPECT_EQ(nextRand(), ref.next());
    static const Sheet zero{};
    for (int i = 0; i < SHEET_COUNT; i++) {
        ASSERT_EQ(std::memcmp(&g_ghosts[i], &zero, sizeof zero), 0) << "ghost " << i << " was written";
    }
}

TEST_F(SheetPool, SnapshotCoversAllSheetsWhateverTheActiveCount) {
    g_activeCount = 128;
    for (int i = 0; i < SHEET_COUNT; i++) {
        Sheet& s = g_sheets[i];
        s.pos = {float(i) + 0.25f, -float(i), float(3 * i) - 0.5f};
        s.base = {-1, -1, -1};
        s.vel = {float(i), 2, 3};
        s.pitch = i & 0x7F;
        s.yaw = (i * 5 + 3) & 0x7F;
        s.basePitch = 200;
        s.baseYaw = 200;
        g_ghosts[i].pos = {9, 9, 9};
        g_ghosts[i].base = {8, 8, 8};
    }
    snapshotSheets();
    for (int i = 0; i < SHEET_COUNT; i++) {
        const Sheet& s = g_sheets[i];
        SCOPED_TRACE(::testing::Message() << "sheet " << i);
        ASSERT_EQ(s.base.x, s.pos.x);
        ASSERT_EQ(s.base.y, s.pos.y);
        ASSERT_EQ(s.base.z, s.pos.z);
        ASSERT_EQ(s.basePitch, s.pitch);
        ASSERT_EQ(s.baseYaw, s.yaw);
        ASSERT_EQ(s.pos.x, float(i) + 0.25f);  // pos itself is not changed
        ASSERT_EQ(s.vel.x, float(i));
        ASSERT_EQ(g_ghosts[i].base.x, 8.0f);   // the ghost pool is not touched
        ASSERT_EQ(g_ghosts[i].pos.x, 9.0f);
    }
    EXPECT_EQ(g_activeCount, 128);
}

}  // namespace
