// Turning and holding: the align turn of each index class from its snapshot,
// the end call that overwrites the overshot turn for all sheets, and the hold
// that moves nothing and draws the sweep's duration from the low 12 bits.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"
#include "support/reference.h"

namespace {

// A cloud with distinct positions, paths and orientations in every sheet.
void fillCloud(uint32_t seed) {
    RefRand g{seed};
    for (Sheet& s : g_sheets) {
        s.pos = {uniform(g, -330, 330), uniform(g, -900, 330), uniform(g, -330, 330)};
        s.base = {uniform(g, -330, 330), uniform(g, -900, 330), uniform(g, -330, 330)};
        s.vel = {uniform(g, -96, 96), uniform(g, -640, -320), uniform(g, -96, 96)};
        s.pitch = g.next() & 0x7F;
        s.yaw = g.next() & 0x7F;
        s.basePitch = g.next() & 0x7F;
        s.baseYaw = g.next() & 0x7F;
    }
}

constexpr uint32_t kSeed = 8675309u;

class TurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (Sheet& s : g_sheets) s = Sheet{};
        for (Sheet& s : g_ghosts) s = Sheet{};
        g_activeCount = MAX_ACTIVE;
        g_target = 0;
        g_progress = 0.0f;
        g_phase = &phaseAlign;
        g_phaseStart = 1000;
        g_phaseEnd = 1800;
        g_nowMs = 1400;
        seedRand(kSeed);
    }
};

using AlignTurn = TurnTest;
using AlignEnd = TurnTest;
using HoldPhase = TurnTest;

// Per index class at a given p: even sheets pitch toward 160, odd toward 32;
// sheets with bit 1 clear yaw one extra full turn forward.
TEST_F(AlignTurn, BaseValueCases) {
    struct Case {
        int32_t basePitch;
        int32_t baseYaw;
        int32_t target;
        float p;
        int32_t pitch[4];  // for i mod 4 = 0, 1, 2, 3
        int32_t yaw[4];
    };
    const Case cases[] = {
        {100, 10, 100, 0.5f, {2, 66, 2, 66}, {119, 119, 55, 55}},
        {5, 100, 10, 0.5f, {82, 18, 82, 18}, {119, 119, 55, 55}},
        {123, 0, 0, 0.5f, {13, 77, 13, 77}, {64, 64, 0, 0}},
        // p = 0: the turn starts without a jump.
        {123, 77, 5, 0.0f, {123, 123, 123, 123}, {77, 77, 77, 77}},
        {0, 127, 0, 0.0f, {0, 0, 0, 0}, {127, 127, 127, 127}},
        // p = 1: every class stands upright at the common heading.
        {5, 100, 10, 1.0f, {32, 32, 32, 32}, {10, 10, 10, 10}},
        {123, 0, 127, 1.0f, {32, 32, 32, 32}, {127, 127, 127, 127}},
        {10, 127, 0, 1.0f, {32, 32, 32, 32}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 8; i++) g_sheets[i] = Sheet{{}, {}, {}, 99, 99, c.basePitch, c.baseYaw};
        g_activeCount = 8;
        g_target = c.target;
        g_progress = c.p;
        phaseAlign();
        for (int32_t i = 0; i < 8; i++) {
            EXPECT_EQ(g_sheets[i].pitch, c.pitch[i % 4]) << "basePitch " << c.basePitch << " p " << c.p << " sheet " << i;
            EXPECT_EQ(g_sheets[i].yaw, c.yaw[i % 4])
                << "baseYaw " << c.baseYaw << " target " << c.target << " p " << c.p << " sheet " << i;
        }
        EXPECT_EQ(g_phase, &phaseAlign);
    }
}

// Across a whole cloud at an odd p: active sheets follow the linear turn,
// nothing else of them changes, and sheets beyond the count are untouched.
TEST_F(AlignTurn, TurnsActiveSheetsOnly) {
    fillCloud(3);
    g_activeCount = 128;
    g_target = 90;
    g_progress = 0.37f;
    const std::vector<Sheet> old(g_sheets, g_sheets + SHEET_COUNT);

    phaseAlign();

    const double p = 0.37f;
    for (int32_t i = 0; i < 128; i++) {
        const Sheet& o = old[i];
        const Sheet& s = g_sheets[i];
        const int32_t pitchGoal = (i & 1) != 0 ? 32 : 160;
        const int32_t yawTurn = 90 - o.baseYaw + ((i & 2) != 0 ? 0 : 128);
        EXPECT_EQ(s.pitch, refIndex(o.basePitch + (pitchGoal - o.basePitch) * p))
            << "sheet " << i << " basePitch " << o.basePitch;
        EXPECT_EQ(s.yaw, refIndex(o.baseYaw + yawTurn * p)) << "sheet " << i << " baseYaw " << o.baseYaw;
        Sheet rest = s;
        rest.pitch = o.pitch;
        rest.yaw = o.yaw;
        EXPECT_EQ(std::memcmp(&rest, &o, sizeof(Sheet)), 0) << "sheet " << i << " changed more than pitch and yaw";
    }
    EXPECT_EQ(std::memcmp(g_sheets + 128, old.data() + 128, sizeof(Sheet) * (SHEET_COUNT - 128)), 0)
        << "a sheet beyond the active count changed";
    RefRand ref{kSeed};
    EXPECT_EQ(nextRand(), ref.next()) << "the turn drew a number";
}

// At the end time itself the overshot turn shows (p = 1.04 takes an odd sheet
// from basePitch 5 to 33); one millisecond later the end work in the same
// call overwrites it: every one of the 2048 sheets stands at pitch 32 and the
// heading, in its indices and its base indices; positions stay; nothing drawn.
TEST_F(AlignEnd, EndOverwritesTurnForAllSheets) {
    fillCloud(11);
    for (int32_t i = 1; i < SHEET_COUNT; i += 2) g_sheets[i].basePitch = 5;
    g_activeCount = 512;
    g_target = 77;
    const std::vector<Sheet> old(g_sheets, g_sheets + SHEET_COUNT);

    g_nowMs = g_phaseEnd;
    g_progress = 1.04f;
    phaseAlign();
    ASSERT_EQ(g_phase, &phaseAlign) << "ended at the end time itself";
    EXPECT_EQ(g_sheets[1].pitch, 33);
    EXPECT_EQ(g_sheets[511].pitch, 33);

    const int32_t late = g_phaseEnd + 1;
    g_nowMs = late;
    phaseAlign();

    for (int32_t i = 0; i < SHEET_COUNT; i++) {
        const Sheet& s = g_sheets[i];
        ASSERT_TRUE(s.pitch == 32 && s.basePitch == 32 && s.yaw == 77 && s.baseYaw == 77)
            << "sheet " << i << " pitch " << s.pitch << " basePitch " << s.basePitch << " yaw " << s.yaw
            << " baseYaw " << s.baseYaw << ", want 32, 32, 77, 77";
        ASSERT_EQ(std::memcmp(&s, &old[i], offsetof(Sheet, pitch)), 0) << "sheet " << i << " moved";
    }
    EXPECT_EQ(g_phase, &phaseHold);
    EXPECT_EQ(g_phaseStart, late);
    EXPECT_EQ(g_phaseEnd, late + 1000);
    RefRand ref{kSeed};
    EXPECT_EQ(nextRand(), ref.next()) << "the align end drew a number";
}

// Through the hold nothing changes, and nothing is drawn before its end.
TEST_F(HoldPhase, NothingMoves) {
    fillCloud(17);
    g_phase = &phaseHold;
    g_phaseEnd = g_phaseStart + 1000;
    const std::vector<Sheet> old(g_sheets, g_sheets + SHEET_COUNT);
    for (int32_t now : {g_phaseStart, g_phaseStart + 500, g_phaseEnd}) {
        g_nowMs = now;
        g_progress = static_cast<float>((now - g_phaseStart) / 1000.0);
        phaseHold();
        ASSERT_EQ(g_phase, &phaseHold) << "ended at " << now;
    }
    g_nowMs = g_phaseEnd + 1;
    phaseHold();
    EXPECT_EQ(g_phase, &phaseSweep);
    EXPECT_EQ(std::memcmp(g_sheets, old.data(), sizeof g_sheets), 0) << "a sheet changed during the hold";
}

// The hold's end draws exactly one number and takes its low 12 bits: draws
// whose low bits are 0 and 4095 (with higher bits set, so a full draw would
// show) give sweeps of 9000 and 13095 ms. The generator states that yield
// those draws are found by searching the recurrence.
TEST_F(HoldPhase, EndDrawsSweepDurationFromLow12Bits) {
    struct Case {
        int32_t low;
        int32_t duration;
    };
    const Case cases[] = {{0, 9000}, {4095, 13095}, {2048, 11048}};
    for (const Case& c : cases) {
        uint32_t state = 0;
        for (;; state++) {
            RefRand probe{state};
            const int32_t r = probe.next();
            if ((r & 0xFFF) == c.low && (r >> 12) != 0) break;
        }
        seedRand(state);
        g_phase = &phaseHold;
        g_phaseStart = 5000;
        g_phaseEnd = 6000;
        g_nowMs = 6001;
        phaseHold();
        EXPECT_EQ(g_phase, &phaseSweep);
        EXPECT_EQ(g_phaseStart, 6001);
        EXPECT_EQ(g_phaseEnd, 6001 + c.duration) << "draw with low bits " << c.low << " from state " << state;
        RefRand ref{state};
        ref.next();
        EXPECT_EQ(nextRand(), ref.next()) << "not exactly one draw, low bits " << c.low;
    }
}

}  // namespace
