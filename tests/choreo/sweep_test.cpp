// Wind sweep: the wind vector, the per-frame move of the active sheets and the
// end work that freezes the swept cloud into the ghost pool and draws new fall
// speeds and headings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/orient.h"
#include "scene/sheets.h"
#include "support/reference.h"

namespace {

// The wind for a heading: corner 0 of the upright entry, x and z times 1000.
void windFor(int32_t target, float& wx, float& wz) {
    const Vec3& c = g_orient[32][target].corner[0];
    wx = static_cast<float>(1000.0 * static_cast<double>(c.x));
    wz = static_cast<float>(1000.0 * static_cast<double>(c.z));
}

// Where a sheet at base (bx, bz) stands for progress p and that wind.
void sweptPos(float bx, float bz, float p, float wx, float wz, float& x, float& z) {
    x = refWrap(static_cast<float>(static_cast<double>(p) * wx + bx));
    z = refWrap(static_cast<float>(static_cast<double>(p) * wz + bz));
}

class SweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pi = static_cast<float>(std::atan2(0.0, -1.0));
        buildOrientTable();
        std::memset(g_sheets, 0, sizeof g_sheets);
        std::memset(g_ghosts, 0, sizeof g_ghosts);
        g_activeCount = SHEET_COUNT;
        g_target = 0;
        g_progress = 0.0f;
        g_wind[0] = g_wind[1] = 0.0f;
        seedRand(12345);
    }

    // The cloud as the hold leaves it: pos = base inside the box, upright at
    // the common heading, with the velocities of the last fall. The
    // positions come from a private stream so they do not depend on the
    // program's generator. Sheet 5 stands close to the -x wall.
    void prepareHold(int32_t target) {
        g_target = target;
        uint32_t s = 777u + static_cast<uint32_t>(target);
        auto coord = [&s](double lo, double hi) {
            s = s * 1103515245u + 12345u;
            return static_cast<float>(lo + (hi - lo) * ((s >> 8) & 0xFFFF) / 65535.0);
        };
        for (int i = 0; i < SHEET_COUNT; i++) {
            Sheet& sh = g_sheets[i];
            sh.base = {coord(-318, 318), coord(-318, 318), coord(-318, 318)};
            sh.pos = sh.base;
            sh.vel = {coord(-96, 96), coord(-640, -320), coord(-96, 96)};
            sh.pitch = sh.basePitch = 32;
            sh.yaw = sh.baseYaw = target;
        }
        g_sheets[5].base = g_sheets[5].pos = {-310.0f, 123.5f, 17.25f};
        g_phase = phaseSweep;
        g_phaseStart = 4000;
        g_phaseEnd = 14000;  // a 10000 ms sweep
        g_nowMs = g_phaseStart;
    }

    // The progress that the frame driver hands the handler at time t.
    static float progressAt(int32_t t) {
        return static_cast<float>(static_cast<double>(t - g_phaseStart) /
                                  static_cast<double>(g_phaseEnd - g_phaseStart));
    }
};

// The wind runs along the upright sheets' horizontal edge: 5000 units along
// one axis for the four quarter headings, the other axis within 0.001.
TEST_F(SweepTest, WindPointsAlongTheUprightEdge) {
    struct Case {
        int32_t target;
        double x, z;
    };
    const Case cases[] = {{0, -5000, 0}, {32, 0, 5000}, {64, 5000, 0}, {96, 0, -5000}};
    for (const Case& c : cases) {
        g_target = c.target;
        g_wind[0] = g_wind[1] = 0.0f;
        windMove(0);  // forms the wind even when it moves nothing
        EXPECT_NEAR(g_wind[0], c.x, 0.001) << "g_target " << c.target;
        EXPECT_NEAR(g_wind[1], c.z, 0.001) << "g_target " << c.target;
        float wx = 0, wz = 0;
        windFor(c.target, wx, wz);
        EXPECT_TRUE(sameBits(g_wind[0], wx) && sameBits(g_wind[1], wz))
            << "g_target " << c.target << ": wind (" << g_wind[0] << ", " << g_wind[1]
            << "), 1000 x corner 0 of the upright entry is (" << wx << ", " << wz << ")";
    }
}

// Every position is base + p * wind, wrapped, computed afresh from base;
// height, velocities and orientation stay as they are.
TEST_F(SweepTest, MoveIsBasePlusProgressTimesWindWrapped) {
    const int32_t targets[] = {0, 32, 64, 96, 45, 127};
    const float progresses[] = {0.0f, 0.004f, 0.25f, 0.61803f, 1.0f, 1.00025f};
    for (int32_t target : targets) {
        prepareHold(target);
        const std::vector<Sheet> before = livePool();
        float wx = 0, wz = 0;
        windFor(target, wx, wz);
        for (float p : progresses) {
            g_progress = p;
            windMove(SHEET_COUNT);
            for (int i = 0; i < SHEET_COUNT; i++) {
                const Sheet& s = g_sheets[i];
                const Sheet& b = before[i];
                float x = 0, z = 0;
                sweptPos(b.base.x, b.base.z, p, wx, wz, x, z);
                ASSERT_TRUE(sameBits(s.pos.x, x) && sameBits(s.pos.z, z))
                    << "g_target " << target << " p " << p << " sheet " << i << ": pos (" << s.pos.x
                    << ", " << s.pos.z << "), expected (" << x << ", " << z << ")";
                Sheet rest = s;
                rest.pos.x = b.pos.x;
                rest.pos.z = b.pos.z;
                ASSERT_TRUE(sameSheet(rest, b))
                    << "g_target " << target << " p " << p << " sheet " << i
                    << ": a field other than pos.x / pos.z changed";
            }
        }
    }
}

// At p = 0 the sweep starts without a jump, and the handler's first frame
// leaves every sheet exactly where the hold left it.
TEST_F(SweepTest, FirstFrameLeavesEverySheetAtBase) {
    prepareHold(64);
    for (int i = 0; i < SHEET_COUNT; i++) g_sheets[i].pos = {999.0f, 999.0f, 999.0f};
    g_nowMs = g_phaseStart;
    g_progress = progressAt(g_nowMs);
    ASSERT_EQ(g_progress, 0.0f);
    phaseSweep();
    EXPECT_EQ(g_phase, &phaseSweep);
    for (int i = 0; i < SHEET_COUNT; i++) {
        const Sheet& s = g_sheets[i];
        ASSERT_TRUE(sameBits(s.pos.x, s.base.x) && sameBits(s.pos.z, s.base.z))
            << "sheet " << i << ": pos (" << s.pos.x << ", " << s.pos.z << "), base (" << s.base.x
            << ", " << s.base.z << ")";
    }
}

// With heading 0 the cloud slides toward -x by p * 5000; a sheet that passes
// the -x wall comes back in near +x at the same height.
TEST_F(SweepTest, HeadingZeroSlidesTowardMinusXAndWraps) {
    prepareHold(0);
    const Sheet s5 = g_sheets[5];  // at x = -310
    const float progresses[] = {0.001f, 0.004f, 0.1f, 0.5f, 1.0f};
    for (float p : progresses) {
        g_progress = p;
        windMove(SHEET_COUNT);
        // Unwrapped, the move is exactly -p * 5000 along x.
        for (int i = 0; i < SHEET_COUNT; i++) {
            const Sheet& s = g_sheets[i];
            const double shift = -5000.0 * p;
            double back = s.pos.x - s.base.x - shift;
            back -= 640.0 * std::round(back / 640.0);
            ASSERT_NEAR(back, 0.0, 0.001) << "p " << p << " sheet " << i << ": x " << s.pos.x
                                          << " is not base.x " << s.base.x << " moved by " << shift;
            ASSERT_NEAR(s.pos.z, s.base.z, 0.001) << "p " << p << " sheet " << i;
            ASSERT_GE(s.pos.x, -320.0f) << "p " << p << " sheet " << i;
            ASSERT_LE(s.pos.x, 320.0f) << "p " << p << " sheet " << i;
        }
    }
    // p = 0.004 carries sheet 5 from -310 by 20 units to -330, wrapped to +310.
    g_progress = 0.004f;
    windMove(SHEET_COUNT);
    EXPECT_NEAR(g_sheets[5].pos.x, 310.0f, 0.001);
    EXPECT_TRUE(sameBits(g_sheets[5].pos.y, s5.pos.y)) << "height changed: " << g_sheets[5].pos.y;
    EXPECT_NEAR(g_sheets[5].pos.z, s5.pos.z, 0.001);
}

// A move of no sheets, or a negative count, changes no sheet of either pool.
TEST_F(SweepTest, MoveOfZeroOrNegativeCountChangesNothing) {
    for (int32_t n : {0, -3}) {
        prepareHold(32);
        for (int i = 0; i < SHEET_COUNT; i++) g_sheets[i].pos.x = 1.5f;  // not where p would put it
        const std::vector<Sheet> live = livePool();
        const std::vector<Sheet> ghosts = ghostPool();
        g_progress = 0.5f;
        windMove(n);
        EXPECT_EQ(std::memcmp(live.data(), g_sheets, sizeof g_sheets), 0) << "windMove(" << n << ")";
        EXPECT_EQ(std::memcmp(ghosts.data(), g_ghosts, sizeof g_ghosts), 0) << "windMove(" << n << ")";
    }
}

// At the end time itself the call is still a per-frame call: only the active
// sheets move, nothing is drawn from the generator, the ghosts and the
// scheduler stay as they are.
TEST_F(SweepTest, CallAtEndTimeIsAPerFrameCall) {
    prepareHold(96);
    g_activeCount = 700;
    const std::vector<Sheet> live = livePool();
    const std::vector<Sheet> ghosts = ghostPool();
    seedRand(4242);
    RefRand gen{4242};
    g_nowMs = g_phaseEnd;
    g_progress = progressAt(g_nowMs);
    ASSERT_EQ(g_progress, 1.0f);
    phaseSweep();

    EXPECT_EQ(g_phase, &phaseSweep);
    EXPECT_EQ(g_phaseStart, 4000);
    EXPECT_EQ(g_phaseEnd, 14000);
    EXPECT_EQ(nextRand(), gen.next()) << "the per-frame call drew from the generator";
    EXPECT_EQ(std::memcmp(ghosts.data(), g_ghosts, sizeof g_ghosts), 0) << "ghost pool written";
    float wx = 0, wz = 0;
    windFor(96, wx, wz);
    for (int i = 0; i < SHEET_COUNT; i++) {
        const Sheet& s = g_sheets[i];
        if (i < g_activeCount) {
            float x = 0, z = 0;
            sweptPos(live[i].base.x, live[i].base.z, 1.0f, wx, wz, x, z);
            ASSERT_TRUE(sameBits(s.pos.x, x) && sameBits(s.pos.z, z))
                << "active sheet " << i << ": pos (" << s.pos.x << ", " << s.pos.z << "), expected (" << x
                << ", " << z << ")";
        } else {
            ASSERT_TRUE(sameSheet(s, live[i])) << "sheet " << i << " beyond the active count changed";
        }
    }
}

// One millisecond past the end time the end work runs over all 2048 sheets:
// the move with the end call's p (above 1), the snapshot, the copy into the
// ghost pool, four draws per sheet in index order and then the duration.
TEST_F(SweepTest, EndWorkFreezesCloudIntoGhostsAndDrawsNewFall) {
    struct Case {
        int32_t target;
        int32_t active;
        uint32_t seed;
    };
    const Case cases[] = {{0, 128, 1u}, {77, 2048, 0xDEADBEEFu}};
    for (const Case& c : cases) {
        prepareHold(c.target);
        g_activeCount = c.active;
        const std::vector<Sheet> hold = livePool();
        seedRand(c.seed);
        RefRand gen{c.seed};
        g_nowMs = g_phaseEnd + 1;
        const float p = progressAt(g_nowMs);
        ASSERT_GT(p, 1.0f);
        g_progress = p;
        phaseSweep();

        float wx = 0, wz = 0;
        windFor(c.target, wx, wz);
        int movedPastWind = 0;
        for (int i = 0; i < SHEET_COUNT; i++) {
            const Sheet& h = hold[i];
            float x = 0, z = 0;
            sweptPos(h.base.x, h.base.z, p, wx, wz, x, z);
            float x1 = 0, z1 = 0;
            sweptPos(h.base.x, h.base.z, 1.0f, wx, wz, x1, z1);
            if (!sameBits(x, x1) || !sameBits(z, z1)) movedPastWind++;

            // The ghost holds the end-of-sweep state after the snapshot.
            Sheet ghost = h;
            ghost.pos.x = x;
            ghost.pos.z = z;
            ghost.base = ghost.pos;
            ghost.basePitch = ghost.pitch;
            ghost.baseYaw = ghost.yaw;
            const Sheet& g = g_ghosts[i];
            ASSERT_TRUE(sameSheet(g, ghost))
                << "g_target " << c.target << " ghost " << i << ": pos (" << g.pos.x << ", " << g.pos.y
                << ", " << g.pos.z << ") base (" << g.base.x << ", " << g.base.y << ", " << g.base.z
                << ") pitch " << g.pitch << " yaw " << g.yaw << " basePitch " << g.basePitch
                << " baseYaw " << g.baseYaw << "; expected pos (" << x << ", " << h.pos.y << ", " << z
                << ") = base, pitch/yaw 32/" << c.target;

            // The live sheet equals its ghost except for vel and baseYaw,
            // which take the next four draws.
            Sheet live = ghost;
            live.vel.x = gen.scaled(320, 160);
            live.vel.z = gen.scaled(320, 160);
            live.vel.y = gen.scaled(320, 640);
            live.baseYaw = gen.next() & 0x7F;
            const Sheet& s = g_sheets[i];
            ASSERT_TRUE(sameSheet(s, live))
                << "g_target " << c.target << " live sheet " << i << ": vel (" << s.vel.x << ", " << s.vel.y
                << ", " << s.vel.z << ") baseYaw " << s.baseYaw << ", expected vel (" << live.vel.x << ", "
                << live.vel.y << ", " << live.vel.z << ") baseYaw " << live.baseYaw
                << " and every other field as its ghost";
        }
        // p above 1 is used as it is: base + wind would be a different place.
        EXPECT_GT(movedPastWind, SHEET_COUNT / 2) << "g_target " << c.target;

        const int32_t duration = 9000 + gen.next() % 4096;
        EXPECT_EQ(g_phaseStart, g_nowMs) << "g_target " << c.target;
        EXPECT_EQ(g_phaseEnd, g_nowMs + duration) << "g_target " << c.target;
        EXPECT_EQ(g_phase, &phaseCrossfade) << "g_target " << c.target;
        EXPECT_EQ(nextRand(), gen.next()) << "g_target " << c.target << ": draws after the duration";
    }
}

}  // namespace
