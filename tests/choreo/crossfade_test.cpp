// Cross-fade: the live sheets fall while the ghosts of the swept cloud drift
// on, and the drawn pool is the blend of the two; the end call hands over to
// the fall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/orient.h"
#include "scene/sheets.h"
#include "support/reference.h"

namespace {

// x and z wrap into the box; the height is left alone.
void wrapPos(Vec3& p) {
    p.x = refWrap(p.x);
    p.z = refWrap(p.z);
}

using Pool = std::vector<Sheet>;

// The fall of sheets 0..n-1 of a pool for progress p, written out from the
// fall's rules: path (p * vel) * 3 + base, wrap, re-entry below the floor
// with five draws, then sway and rocking tilt.
void referenceFall(Pool& pool, int32_t n, float p, RefRand& gen) {
    const double q = static_cast<double>(p) * static_cast<double>(g_pi);
    const float sway[2] = {static_cast<float>(std::sin(10.0 * q)), static_cast<float>(std::sin(17.0 * q))};
    for (int32_t i = 0; i < n; i++) {
        Sheet& s = pool[i];
        s.pos.x = static_cast<float>((static_cast<double>(p) * s.vel.x) * 3.0 + s.base.x);
        s.pos.y = static_cast<float>((static_cast<double>(p) * s.vel.y) * 3.0 + s.base.y);
        s.pos.z = static_cast<float>((static_cast<double>(p) * s.vel.z) * 3.0 + s.base.z);
        wrapPos(s.pos);
        if (s.pos.y < -320.0f) {
            s.base.y = static_cast<float>(static_cast<double>(s.base.y) + 640.0);
            s.base.x = gen.scaled(640, 320);
            s.base.z = gen.scaled(640, 320);
            s.vel.x = gen.scaled(192, 96);
            s.vel.z = gen.scaled(192, 96);
            s.vel.y = gen.scaled(320, 640);
        }
        const double k = (i & 2) != 0 ? static_cast<double>(sway[i & 1]) : -static_cast<double>(sway[i & 1]);
        const Vec3& d = g_orient[0][s.yaw].corner[0];
        s.pos.x = static_cast<float>(s.pos.x + 2.5 * k * d.x);
        s.pos.z = static_cast<float>(s.pos.z + 2.5 * k * d.z);
        s.pitch = refIndex(10.0 * k);
    }
}

// One per-frame call written out: fall of the live pool with the raw
// progress, ghost drift by the eased factor, blend of position, pitch, yaw.
void referenceFrame(Pool& live, Pool& ghosts, int32_t n, float p, int32_t target, RefRand& gen) {
    referenceFall(live, n, p, gen);
    const double b = p;
    const float e = static_cast<float>((1.0 - b * b * 0.5) + b);
    const Vec3& c = g_orient[32][target].corner[0];
    const float wx = static_cast<float>(1000.0 * static_cast<double>(c.x));
    const float wz = static_cast<float>(1000.0 * static_cast<double>(c.z));
    for (int32_t i = 0; i < n; i++) {
        Sheet& g = ghosts[i];
        g.pos.x = static_cast<float>(static_cast<double>(wx) * e + g.base.x);
        g.pos.z = static_cast<float>(static_cast<double>(wz) * e + g.base.z);
        wrapPos(g.pos);
    }
    for (int32_t i = 0; i < n; i++) {
        Sheet& l = live[i];
        const Sheet& g = ghosts[i];
        l.pos.x = static_cast<float>(static_cast<double>(g.pos.x) + (static_cast<double>(l.pos.x) - g.pos.x) * b);
        l.pos.y = static_cast<float>(static_cast<double>(g.pos.y) + (static_cast<double>(l.pos.y) - g.pos.y) * b);
        l.pos.z = static_cast<float>(static_cast<double>(g.pos.z) + (static_cast<double>(l.pos.z) - g.pos.z) * b);
        const double gp = g.basePitch;
        l.pitch = (i & 1) != 0 ? refIndex(gp - gp * b) : refIndex(static_cast<double>(128 - g.basePitch) * b + gp);
        int32_t d = l.baseYaw - g.baseYaw;
        if ((i & 2) == 0) d += 128;
        l.yaw = refIndex(static_cast<double>(d) * b + g.baseYaw);
    }
}

std::string describe(const Sheet& s) {
    std::ostringstream o;
    o.precision(9);
    o << "pos (" << s.pos.x << ", " << s.pos.y << ", " << s.pos.z << ") base (" << s.base.x << ", " << s.base.y
      << ", " << s.base.z << ") vel (" << s.vel.x << ", " << s.vel.y << ", " << s.vel.z << ") pitch " << s.pitch
      << " yaw " << s.yaw << " basePitch " << s.basePitch << " baseYaw " << s.baseYaw;
    return o.str();
}

class CrossfadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pi = static_cast<float>(std::atan2(0.0, -1.0));
        buildOrientTable();
        std::memset(g_sheets, 0, sizeof g_sheets);
        std::memset(g_ghosts, 0, sizeof g_ghosts);
        g_activeCount = SHEET_COUNT;
        g_target = 0;
        g_progress = 0.0f;
    }

    // Prepares the cloud as the hold leaves it (pos = base inside the box,
    // upright at the heading) and runs the sweep's real end call on it, one
    // millisecond after a 10000 ms sweep. Records the pools it leaves.
    void enterCrossfade(int32_t target, uint32_t seed) {
        g_target = target;
        uint32_t s = 99u + static_cast<uint32_t>(target);
        auto coord = [&s](double lo, double hi) {
            s = s * 1103515245u + 12345u;
            return static_cast<float>(lo + (hi - lo) * ((s >> 8) & 0xFFFF) / 65535.0);
        };
        for (Sheet& sh : g_sheets) {
            sh.base = {coord(-318, 318), coord(-318, 318), coord(-318, 318)};
            sh.pos = sh.base;
            sh.vel = {coord(-96, 96), coord(-640, -320), coord(-96, 96)};
            sh.pitch = sh.basePitch = 32;
            sh.yaw = sh.baseYaw = target;
        }
        g_activeCount = SHEET_COUNT;
        g_phase = phaseSweep;
        g_phaseStart = 0;
        g_phaseEnd = 10000;
        g_nowMs = 10001;
        g_progress = static_cast<float>(10001.0 / 10000.0);
        seedRand(seed);
        phaseSweep();
        ASSERT_EQ(g_phase, &phaseCrossfade);
        ASSERT_EQ(g_phaseStart, 10001);
        endFrame = livePool();
        ghostsAtStart = ghostPool();
    }

    // The raw progress the frame driver computes for time t.
    static float progressAt(int32_t t) {
        return static_cast<float>(static_cast<double>(t - g_phaseStart) /
                                  static_cast<double>(g_phaseEnd - g_phaseStart));
    }

    // One per-frame call at time t, checked to the bit against the written
    // out frame, including the draws of the re-entries.
    void checkedFrameAt(int32_t t, uint32_t seed, const char* what) {
        Pool live = livePool();
        Pool ghosts = ghostPool();
        const Pool liveBefore = live;
        const Pool ghostsBefore = ghosts;
        const int32_t n = g_activeCount;
        g_nowMs = t;
        const float p = progressAt(t);
        g_progress = p;
        seedRand(seed);
        RefRand gen{seed};
        phaseCrossfade();
        referenceFrame(live, ghosts, n, p, g_target, gen);

        ASSERT_EQ(g_phase, &phaseCrossfade) << what;
        const double b = p;
        EXPECT_TRUE(sameBits(g_progress, static_cast<float>((1.0 - b * b * 0.5) + b)))
            << what << ": g_progress " << g_progress << " is not the eased factor for p " << p;
        EXPECT_EQ(nextRand(), gen.next()) << what << ": draws of the re-entries differ";
        for (int i = 0; i < SHEET_COUNT; i++) {
            ASSERT_TRUE(sameSheet(g_ghosts[i], ghosts[i]))
                << what << " p " << p << " ghost " << i << (i < n ? " (active)" : " (beyond the active count)")
                << ": " << describe(g_ghosts[i]) << "; expected " << describe(ghosts[i]);
            ASSERT_TRUE(sameSheet(g_sheets[i], live[i]))
                << what << " p " << p << " live sheet " << i << (i < n ? " (active)" : " (beyond the active count)")
                << ": " << describe(g_sheets[i]) << "; expected " << describe(live[i]);
            if (i >= n) {
                ASSERT_TRUE(sameSheet(g_sheets[i], liveBefore[i])) << what << " sheet " << i;
                ASSERT_TRUE(sameSheet(g_ghosts[i], ghostsBefore[i])) << what << " ghost " << i;
            }
        }
    }

    Pool endFrame;
    Pool ghostsAtStart;
};

// p = 0: every drawn sheet stands where its ghost stands, one whole wind
// displacement beyond the end of the sweep, wrapped; upright at the heading.
TEST_F(CrossfadeTest, FirstFrameShowsGhostsOneWindOn) {
    for (int32_t target : {0, 32, 77}) {
        enterCrossfade(target, 5u);
        g_activeCount = SHEET_COUNT;
        g_nowMs = g_phaseStart;
        g_progress = progressAt(g_nowMs);
        ASSERT_EQ(g_progress, 0.0f);
        phaseCrossfade();
        const Vec3& c = g_orient[32][target].corner[0];
        const float wx = static_cast<float>(1000.0 * c.x);
        const float wz = static_cast<float>(1000.0 * c.z);
        for (int i = 0; i < SHEET_COUNT; i++) {
            const Sheet& s = g_sheets[i];
            const Sheet& g = g_ghosts[i];
            Vec3 want = ghostsAtStart[i].base;
            want.x = static_cast<float>(static_cast<double>(wx) * 1.0 + want.x);
            want.z = static_cast<float>(static_cast<double>(wz) * 1.0 + want.z);
            wrapPos(want);
            ASSERT_TRUE(g.pos.x == want.x && g.pos.y == want.y && g.pos.z == want.z)
                << "g_target " << target << " ghost " << i << ": " << describe(g);
            ASSERT_TRUE(s.pos.x == g.pos.x && s.pos.y == g.pos.y && s.pos.z == g.pos.z)
                << "g_target " << target << " sheet " << i << " drawn at " << describe(s) << ", ghost at "
                << describe(g);
            ASSERT_EQ(s.pitch, 32) << "g_target " << target << " sheet " << i;
            ASSERT_EQ(s.yaw, target) << "g_target " << target << " sheet " << i;
            if (target == 0) {
                // -5000 is 120 modulo the box width: the picture jumps 120
                // units toward +x, or 520 toward -x past the +x wall.
                const float x0 = endFrame[i].pos.x;
                const double want0 = x0 + 120.0 <= 320.0 ? x0 + 120.0 : x0 - 520.0;
                ASSERT_NEAR(s.pos.x, want0, 0.001) << "sheet " << i << " at end of sweep x " << x0;
                ASSERT_NEAR(s.pos.z, endFrame[i].pos.z, 0.001) << "sheet " << i;
                ASSERT_TRUE(sameBits(s.pos.y, endFrame[i].pos.y)) << "sheet " << i;
            }
        }
    }
}

// p = 1 at the end time (still a per-frame call): the drawn sheets are
// exactly at their falling positions, flat, at their new headings; the
// ghosts stand 1.5 wind displacements on.
TEST_F(CrossfadeTest, LastFrameIsThePureFall) {
    for (int32_t target : {0, 50}) {
        enterCrossfade(target, 77u);
        g_activeCount = SHEET_COUNT;
        const int32_t end = g_phaseEnd;
        Pool fallen = livePool();
        seedRand(31337);
        RefRand gen{31337};
        referenceFall(fallen, SHEET_COUNT, 1.0f, gen);
        seedRand(31337);
        g_nowMs = end;
        g_progress = progressAt(g_nowMs);
        ASSERT_EQ(g_progress, 1.0f);
        phaseCrossfade();
        ASSERT_EQ(g_phase, &phaseCrossfade) << "g_target " << target;
        EXPECT_EQ(g_phaseEnd, end);
        for (int i = 0; i < SHEET_COUNT; i++) {
            const Sheet& s = g_sheets[i];
            ASSERT_TRUE(sameBits(s.pos.x, fallen[i].pos.x) && sameBits(s.pos.y, fallen[i].pos.y) &&
                        sameBits(s.pos.z, fallen[i].pos.z))
                << "g_target " << target << " sheet " << i << " drawn at " << describe(s) << ", falls to "
                << describe(fallen[i]);
            ASSERT_EQ(s.pitch, 0) << "g_target " << target << " sheet " << i;
            ASSERT_EQ(s.yaw, s.baseYaw) << "g_target " << target << " sheet " << i << " (index & 2 = " << (i & 2)
                                        << ")";
            if (target == 0) {
                // 1.5 x -5000 = -7500, which is 180 modulo the box width.
                double off = g_ghosts[i].pos.x - ghostsAtStart[i].base.x - 180.0;
                off -= 640.0 * std::round(off / 640.0);
                ASSERT_NEAR(off, 0.0, 0.002) << "ghost " << i << " at x " << g_ghosts[i].pos.x;
            }
        }
    }
}

// Intermediate frames to the bit: drift of the active ghosts by the eased
// factor, the blend of every active sheet, and nothing beyond the count.
TEST_F(CrossfadeTest, FramesBlendGhostTowardFallToTheBit) {
    struct Case {
        int32_t target;
        int32_t active;
        double fraction;  // of the phase's duration
    };
    const Case cases[] = {{19, 1000, 0.25}, {19, 1000, 0.5}, {100, 2048, 0.7311}, {0, 128, 0.999}};
    for (const Case& c : cases) {
        enterCrossfade(c.target, 2024u);
        g_activeCount = c.active;
        const int32_t t = g_phaseStart + static_cast<int32_t>(c.fraction * (g_phaseEnd - g_phaseStart));
        checkedFrameAt(t, 808u, ("g_target " + std::to_string(c.target) + " active " +
                                 std::to_string(c.active)).c_str());
    }
}

// A run of frames across the whole phase with a shrinking and growing active
// count: a sheet that comes back into the count is at once at its blended
// place; sheets that stayed out keep the end-of-sweep state.
TEST_F(CrossfadeTest, CountChangesMidPhase) {
    enterCrossfade(64, 9u);
    const int32_t counts[] = {2048, 300, 300, 1500, 128, 2048};
    const int32_t d = g_phaseEnd - g_phaseStart;
    for (int k = 0; k < 6; k++) {
        g_activeCount = counts[k];
        checkedFrameAt(g_phaseStart + d * k / 5, 40u + k, ("frame " + std::to_string(k)).c_str());
        if (HasFatalFailure()) return;
    }
}

// The turns as b runs from 0 to 1: odd sheets pitch down 32..0, even ones up
// 32..127, 0; bit-1-set sheets yaw the plain difference without crossing the
// seam, bit-1-clear ones always forward, crossing 127 -> 0 exactly once.
TEST_F(CrossfadeTest, PitchAndYawRunAcrossThePhase) {
    const int32_t target = 70;
    enterCrossfade(target, 3u);
    const int32_t n = 128;
    // New headings: sheets 0..7 keep the common heading, the others spread
    // over the whole range, below and above it.
    for (int i = 0; i < n; i++) g_sheets[i].baseYaw = i < 8 ? target : (i * 37 + 5) % 128;
    g_activeCount = n;
    int32_t lastPitch[n], lastYaw[n], pitchTravel[n], yawTravel[n], seamCrossings[n];
    bool first = true;
    const int32_t start = g_phaseStart, end = g_phaseEnd;
    for (int32_t t = start;; t += 10) {
        if (t > end) t = end;
        g_nowMs = t;
        g_progress = progressAt(t);
        phaseCrossfade();
        ASSERT_EQ(g_phase, &phaseCrossfade);
        for (int i = 0; i < n; i++) {
            const int32_t pitch = g_sheets[i].pitch, yaw = g_sheets[i].yaw;
            if (first) {
                ASSERT_EQ(pitch, 32) << "sheet " << i << " at p 0";
                ASSERT_EQ(yaw, target) << "sheet " << i << " at p 0";
                pitchTravel[i] = yawTravel[i] = seamCrossings[i] = 0;
            } else {
                const int32_t dp = ((pitch - lastPitch[i]) & 0x7F) > 64 ? ((pitch - lastPitch[i]) & 0x7F) - 128
                                                                         : ((pitch - lastPitch[i]) & 0x7F);
                const int32_t dy = ((yaw - lastYaw[i]) & 0x7F) > 64 ? ((yaw - lastYaw[i]) & 0x7F) - 128
                                                                     : ((yaw - lastYaw[i]) & 0x7F);
                const int32_t pitchSense = (i & 1) != 0 ? -1 : 1;
                ASSERT_TRUE(dp == 0 || dp == pitchSense)
                    << "sheet " << i << " pitch " << lastPitch[i] << " -> " << pitch << " at t " << t;
                const int32_t h = g_sheets[i].baseYaw;
                const int32_t yawSense = (i & 2) != 0 ? (h < target ? -1 : 1) : 1;
                ASSERT_TRUE(dy == 0 || dy == yawSense)
                    << "sheet " << i << " heading " << h << " yaw " << lastYaw[i] << " -> " << yaw << " at t " << t;
                pitchTravel[i] += dp;
                yawTravel[i] += dy;
                if (lastYaw[i] == 127 && yaw == 0) seamCrossings[i]++;
                if (lastYaw[i] == 0 && yaw == 127) seamCrossings[i] += 100;  // never allowed
            }
            lastPitch[i] = pitch;
            lastYaw[i] = yaw;
        }
        first = false;
        if (t == end) break;
    }
    for (int i = 0; i < n; i++) {
        const int32_t h = g_sheets[i].baseYaw;
        EXPECT_EQ(lastPitch[i], 0) << "sheet " << i;
        EXPECT_EQ(pitchTravel[i], (i & 1) != 0 ? -32 : 96) << "sheet " << i;
        EXPECT_EQ(lastYaw[i], h) << "sheet " << i;
        if ((i & 2) != 0) {
            EXPECT_EQ(yawTravel[i], h - target) << "sheet " << i << " heading " << h;
            EXPECT_EQ(seamCrossings[i], 0) << "sheet " << i << " heading " << h;
        } else {
            EXPECT_EQ(yawTravel[i], h - target + 128) << "sheet " << i << " heading " << h;
            EXPECT_EQ(seamCrossings[i], 1) << "sheet " << i << " heading " << h;
        }
    }
}

// One millisecond past the end: the fall of all 2048 sheets with p above 1,
// no drift, no blend, the snapshot, the fall's duration, and the yaw of the
// last per-frame call kept; sheets never active keep the common heading.
TEST_F(CrossfadeTest, EndCallHandsOverToTheFall) {
    const int32_t target = 40;
    enterCrossfade(target, 11u);
    g_activeCount = 600;
    g_nowMs = g_phaseStart + (g_phaseEnd - g_phaseStart) / 2;
    g_progress = progressAt(g_nowMs);
    phaseCrossfade();

    Pool expect = livePool();
    const Pool before = expect;
    const Pool ghosts = ghostPool();
    const int32_t now = g_phaseEnd + 1;
    g_nowMs = now;
    const float p = progressAt(now);
    ASSERT_GT(p, 1.0f);
    g_progress = p;
    seedRand(2718);
    RefRand gen{2718};
    phaseCrossfade();

    referenceFall(expect, SHEET_COUNT, p, gen);
    for (Sheet& s : expect) {
        s.base = s.pos;
        s.basePitch = s.pitch;
        s.baseYaw = s.yaw;
    }
    for (int i = 0; i < SHEET_COUNT; i++) {
        const Sheet& s = g_sheets[i];
        ASSERT_TRUE(sameSheet(s, expect[i]))
            << "sheet " << i << ": " << describe(s) << "; expected " << describe(expect[i]);
        ASSERT_EQ(s.yaw, before[i].yaw) << "sheet " << i;
        if (i >= 600) {
            ASSERT_EQ(s.yaw, target) << "sheet " << i << " was never active";
            ASSERT_EQ(s.baseYaw, target) << "sheet " << i << " was never active";
        }
    }
    EXPECT_EQ(std::memcmp(ghosts.data(), g_ghosts, sizeof g_ghosts), 0) << "the end call touched the ghosts";
    EXPECT_EQ(g_phaseStart, now);
    EXPECT_EQ(g_phaseEnd, now + 21000 + (gen.next() & 0xFFF));
    EXPECT_EQ(g_phase, &phaseFall);
    EXPECT_EQ(g_activeCount, 600);
    EXPECT_EQ(nextRand(), gen.next()) << "draws after the duration";
}

}  // namespace
