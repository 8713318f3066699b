// Falling and swaying: fallUpdate against an independent model of the path,
// the wrap, the re-entry and the sway, the tilt of each index class, the box
// edges, and the per-frame and end work of phaseFall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <vector>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/orient.h"
#include "scene/sheets.h"
#include "support/reference.h"

namespace {

struct Sway {
    float even;  // sin(10 pi p)
    float odd;   // sin(17 pi p)
};

Sway refSway(float progress) {
    const double q = static_cast<double>(progress) * static_cast<double>(g_pi);
    return {static_cast<float>(std::sin(10.0 * q)), static_cast<float>(std::sin(17.0 * q))};
}

// The fall of one sheet, step by step: path, wrap, re-entry with its five
// draws, sway and tilt. Returns whether the sheet re-entered.
bool refFall(Sheet& s, int32_t i, float progress, const Sway& w, RefRand& g) {
    const double p = progress;
    s.pos.x = static_cast<float>((p * s.vel.x) * 3.0 + s.base.x);
    s.pos.y = static_cast<float>((p * s.vel.y) * 3.0 + s.base.y);
    s.pos.z = static_cast<float>((p * s.vel.z) * 3.0 + s.base.z);
    s.pos.x = refWrap(s.pos.x);
    s.pos.z = refWrap(s.pos.z);
    const bool reentry = s.pos.y < -320.0f;
    if (reentry) {
        s.base.y = static_cast<float>(static_cast<double>(s.base.y) + 640.0);
        s.base.x = refScaled(g, 640, 320);
        s.base.z = refScaled(g, 640, 320);
        s.vel.x = refScaled(g, 192, 96);
        s.vel.z = refScaled(g, 192, 96);
        s.vel.y = refScaled(g, 320, 640);
    }
    const double sway = (i & 1) != 0 ? w.odd : w.even;
    const double k = (i & 2) != 0 ? sway : -sway;
    const Vec3& d = g_orient[0][s.yaw].corner[0];
    s.pos.x = static_cast<float>(s.pos.x + 2.5 * k * d.x);
    s.pos.z = static_cast<float>(s.pos.z + 2.5 * k * d.z);
    s.pitch = refIndex(10.0 * k);
    return reentry;
}

// Field-by-field comparison to the bit, naming every field that differs.
testing::AssertionResult sheetIs(const Sheet& got, const Sheet& want, int32_t i) {
    std::ostringstream out;
    out << std::setprecision(9);
    auto cmp = [&](const char* name, float g, float w) {
        if (!sameBits(g, w)) out << " " << name << " got " << g << " want " << w << ";";
    };
    auto cmpi = [&](const char* name, int32_t g, int32_t w) {
        if (g != w) out << " " << name << " got " << g << " want " << w << ";";
    };
    cmp("pos.x", got.pos.x, want.pos.x);
    cmp("pos.y", got.pos.y, want.pos.y);
    cmp("pos.z", got.pos.z, want.pos.z);
    cmp("base.x", got.base.x, want.base.x);
    cmp("base.y", got.base.y, want.base.y);
    cmp("base.z", got.base.z, want.base.z);
    cmp("vel.x", got.vel.x, want.vel.x);
    cmp("vel.y", got.vel.y, want.vel.y);
    cmp("vel.z", got.vel.z, want.vel.z);
    cmpi("pitch", got.pitch, want.pitch);
    cmpi("yaw", got.yaw, want.yaw);
    cmpi("basePitch", got.basePitch, want.basePitch);
    cmpi("baseYaw", got.baseYaw, want.baseYaw);
    const std::string diff = out.str();
    if (diff.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "sheet " << i << ":" << diff;
}

// Every sheet gets its own path, heading and leftover indices; x and z of
// base and path reach well beyond the box, and many paths sink below the floor.
void fillWide(uint32_t seed) {
    RefRand g{seed};
    for (Sheet& s : g_sheets) {
        s.pos = {uniform(g, -400, 400), uniform(g, -400, 400), uniform(g, -400, 400)};
        s.base = {uniform(g, -1000, 1000), uniform(g, -700, 700), uniform(g, -1000, 1000)};
        s.vel = {uniform(g, -300, 300), uniform(g, -700, 100), uniform(g, -300, 300)};
        s.pitch = g.next() & 0x7F;
        s.yaw = g.next() & 0x7F;
        s.basePitch = g.next() & 0x7F;
        s.baseYaw = g.next() & 0x7F;
    }
}

constexpr uint32_t kSeed = 424242u;

class FallTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pi = static_cast<float>(std::atan2(0.0, -1.0));
        buildOrientTable();
        for (Sheet& s : g_sheets) s = Sheet{};
        for (Sheet& s : g_ghosts) s = Sheet{};
        g_activeCount = START_ACTIVE;
        g_sway[0] = g_sway[1] = 7.0f;
        g_progress = 0.0f;
        g_target = 0;
        g_phase = &phaseFall;
        g_phaseStart = 0;
        g_phaseEnd = 10000;
        g_nowMs = 0;
        seedRand(kSeed);
    }

    // The stream must stand where the test's own generator stands.
    static void expectStreamAt(RefRand& ref) { EXPECT_EQ(nextRand(), ref.next()) << "draws taken differ"; }
};

using FallUpdate = FallTest;
using FallPhase = FallTest;

// At p = 0 the sway is zero, so every sheet inside the box (edges included)
// shows exactly its snapshot position, untilted; sheets from n on are not
// touched, and nothing is drawn.
TEST_F(FallUpdate, ZeroProgressShowsBase) {
    RefRand g{99};
    for (Sheet& s : g_sheets) {
        s.pos = {1, 2, 3};
        s.base = {uniform(g, -320, 320), uniform(g, -320, 320), uniform(g, -320, 320)};
        s.vel = {uniform(g, -300, 300), uniform(g, -700, 100), uniform(g, -300, 300)};
        s.pitch = 77;
        s.yaw = g.next() & 0x7F;
        s.basePitch = 5;
        s.baseYaw = 6;
    }
    g_sheets[0].base = {320, -320, -320};
    g_sheets[1].base = {-320, 320, 320};
    const std::vector<Sheet> old(g_sheets, g_sheets + SHEET_COUNT);

    g_progress = 0.0f;
    fallUpdate(300);

    EXPECT_EQ(g_sway[0], 0.0f);
    EXPECT_EQ(g_sway[1], 0.0f);
    for (int32_t i = 0; i < SHEET_COUNT; i++) {
        Sheet want = old[i];
        if (i < 300) {
            want.pos = want.base;
            want.pitch = 0;
        }
        ASSERT_TRUE(sheetIs(g_sheets[i], want, i));
    }
    RefRand ref{kSeed};
    expectStreamAt(ref);
}

// n = 0 still sets both sway factors, but no sheet changes, not even sheet 0
// whose path lies below the floor.
TEST_F(FallUpdate, ZeroCountSetsOnlySway) {
    fillWide(5);
    g_sheets[0].base.y = -1000.0f;
    const std::vector<Sheet> old(g_sheets, g_sheets + SHEET_COUNT);

    g_progress = 0.05f;
    fallUpdate(0);

    const Sway w = refSway(0.05f);
    EXPECT_EQ(g_sway[0], 1.0f);
    EXPECT_TRUE(sameBits(g_sway[1], w.odd)) << "got " << g_sway[1] << " want " << w.odd;
    EXPECT_NEAR(g_sway[1], 0.4540, 1e-3);
    EXPECT_EQ(std::memcmp(g_sheets, old.data(), sizeof g_sheets), 0) << "a sheet changed with n = 0";
    RefRand ref{kSeed};
    expectStreamAt(ref);
}

// The rocking tilt depends on the index class and p only, never on the yaw.
TEST_F(FallUpdate, TiltByIndexClass) {
    struct Case {
        float p;
        int32_t pitch[4];  // for i mod 4 = 0, 1, 2, 3
    };
    const Case cases[] = {
        {0.05f, {118, 124, 10, 4}},
        {0.5f, {0, 118, 0, 10}},
        {1.01f, {125, 5, 3, 123}},
    };
    const int32_t yaws[] = {0, 16, 45, 127};
    for (const Case& c : cases) {
        for (int32_t yaw : yaws) {
            for (int32_t i = 0; i < 16; i++) g_sheets[i] = Sheet{{}, {}, {}, 99, yaw, 99, yaw};
            g_progress = c.p;
            fallUpdate(16);
            for (int32_t i = 0; i < 16; i++) {
                EXPECT_EQ(g_sheets[i].pitch, c.pitch[i % 4]) << "p " << c.p << " yaw " << yaw << " sheet " << i;
                EXPECT_EQ(g_sheets[i].yaw, yaw) << "the fall turned sheet " << i;
            }
        }
    }
}

// The tilt is truncated from the unrounded 10 * k: a progress is searched
// whose sway factor puts 10 * k just below a whole number, close enough that
// rounding it to float first would give the next index up.
TEST_F(FallUpdate, TiltTruncatesUnroundedValue) {
    float foundP = -1.0f;
    int32_t foundClass = -1;
    for (int32_t n = 1; n <= 9 && foundClass < 0; n++) {
        // Floats of p around the point where sin(10 pi p) = n / 10.
        float p = static_cast<float>(std::asin(n / 10.0) / (10.0 * std::acos(-1.0)));
        for (int32_t step = 0; step < 4096; step++) p = std::nextafter(p, 0.0f);
        for (int32_t step = 0; step < 8192 && foundClass < 0; step++, p = std::nextafter(p, 1.0f)) {
            const double s = refSway(p).even;
            for (int32_t c : {0, 2}) {
                const double v = 10.0 * (c == 2 ? s : -s);
                if (refIndex(v) != refIndex(static_cast<float>(v))) {
                    foundP = p;
                    foundClass = c;
                    break;
                }
            }
        }
    }
    ASSERT_GE(foundClass, 0) << "no progress found that tells the two truncations apart";

    for (int32_t i = 0; i < 4; i++) g_sheets[i] = Sheet{{}, {}, {}, 99, 0, 0, 0};
    g_progress = foundP;
    fallUpdate(4);
    const double s = refSway(foundP).even;
    const double v = 10.0 * (foundClass == 2 ? s : -s);
    EXPECT_EQ(g_sheets[foundClass].pitch, refIndex(v))
        << "p " << foundP << " sway " << s << " 10k " << std::setprecision(17) << v << " sheet " << foundClass;
}

// At p = 0.5 with yaw 0 (sway direction (-5, -5)) the odd classes are swayed
// by 12.5 on x and z, in opposite senses, after the wrap: 310 + 12.5 stays
// outside the box. Even sheets hardly move.
TEST_F(FallUpdate, SwayAtHalfProgressWithYawZero) {
    for (int32_t i = 0; i < 8; i++) g_sheets[i] = Sheet{{}, {310, 0, -315}, {}, 0, 0, 0, 0};
    g_progress = 0.5f;
    fallUpdate(8);
    const double offset[4] = {0.0, 12.5, 0.0, -12.5};
    for (int32_t i = 0; i < 8; i++) {
        EXPECT_NEAR(g_sheets[i].pos.x, 310.0 + offset[i % 4], 1e-3) << "sheet " << i;
        EXPECT_NEAR(g_sheets[i].pos.z, -315.0 + offset[i % 4], 1e-3) << "sheet " << i;
        EXPECT_EQ(g_sheets[i].pos.y, 0.0f) << "sheet " << i;
    }
}

// With yaw 16 the sway direction is (-7.07, 0); with k = -1 (sheet 0 at
// p = 0.05) a sheet whose path x of 960 wraps to 320 is drawn at 320 + 12.5 * sqrt 2.
TEST_F(FallUpdate, SwayAlongYaw16) {
    g_sheets[0] = Sheet{{}, {960, 0, 0}, {}, 0, 16, 0, 16};
    g_progress = 0.05f;
    fallUpdate(1);
    EXPECT_NEAR(g_sheets[0].pos.x, 320.0 + 12.5 * std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(g_sheets[0].pos.z, 0.0, 1e-4);
    EXPECT_EQ(g_sheets[0].pitch, 118);
}

// Path points exactly on the floor and on the walls are inside: no re-entry,
// no wrap. One float step beyond them they are outside.
TEST_F(FallUpdate, BoxEdgesAreInside) {
    const float below = std::nextafter(-320.0f, -1000.0f);
    const float beyond = std::nextafter(320.0f, 1000.0f);
    // Path at p = 0.5: (0.5 * 200) * 3 + 20 = 320 exactly, likewise -320.
    for (int32_t i = 0; i < 4; i++) g_sheets[i] = Sheet{{}, {20, -20, -20}, {200, -200, -200}, 0, 0, 0, 0};
    g_sheets[4] = Sheet{{}, {0, below, 0}, {}, 0, 0, 0, 0};
    g_sheets[5] = Sheet{{}, {beyond, 0, -beyond}, {}, 0, 0, 0, 0};
    std::vector<Sheet> want(g_sheets, g_sheets + 6);
    g_progress = 0.5f;
    const Sway w = refSway(0.5f);
    RefRand ref{kSeed};
    for (int32_t i = 0; i < 6; i++) refFall(want[i], i, 0.5f, w, ref);

    fallUpdate(6);

    for (int32_t i = 0; i < 6; i++) EXPECT_TRUE(sheetIs(g_sheets[i], want[i], i));
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(g_sheets[i].pos.y, -320.0f) << "sheet " << i;
        EXPECT_EQ(g_sheets[i].base.y, -20.0f) << "sheet " << i << " re-entered from the floor itself";
        EXPECT_GT(g_sheets[i].pos.x, 300.0f) << "sheet " << i << " wrapped at x = 320";
        EXPECT_LT(g_sheets[i].pos.z, -300.0f) << "sheet " << i << " wrapped at z = -320";
    }
    EXPECT_EQ(g_sheets[4].base.y, static_cast<float>(below + 640.0)) << "no re-entry just below the floor";
    EXPECT_LT(g_sheets[5].pos.x, -300.0f) << "x just beyond 320 not wrapped";
    EXPECT_GT(g_sheets[5].pos.z, 300.0f) << "z just beyond -320 not wrapped";
    expectStreamAt(ref);
}

// Re-entry at p = 0.5 of a sheet with base.y 639 and vel.y -640: drawn at the
// low point -321 this frame, base.y lifted to 1279, five numbers drawn in the
// order base.x, base.z, vel.x, vel.z, vel.y; a second sinking sheet draws its
// five after it, a sheet above the floor draws none. The next update follows
// the new path.
TEST_F(FallUpdate, ReentryDrawsFiveInOrder) {
    g_sheets[0] = Sheet{{}, {10, 639, -20}, {30, -640, 40}, 0, 0, 0, 0};
    g_sheets[3] = Sheet{{}, {0, 0, 0}, {0, -100, 0}, 0, 0, 0, 0};
    g_sheets[5] = Sheet{{}, {-50, 100, 50}, {0, -400, 0}, 0, 20, 0, 20};
    g_progress = 0.5f;
    const Sway w = refSway(0.5f);
    RefRand ref{kSeed};
    RefRand order{kSeed};
    std::vector<Sheet> want(g_sheets, g_sheets + 6);
    for (int32_t i = 0; i < 6; i++) refFall(want[i], i, 0.5f, w, ref);

    fallUpdate(6);

    for (int32_t i = 0; i < 6; i++) EXPECT_TRUE(sheetIs(g_sheets[i], want[i], i));
    EXPECT_EQ(g_sheets[0].pos.y, -321.0f);
    EXPECT_EQ(g_sheets[0].base.y, 1279.0f);
    for (int32_t i : {0, 5}) {
        const Sheet& s = g_sheets[i];
        const float drawn[5] = {refScaled(order, 640, 320), refScaled(order, 640, 320), refScaled(order, 192, 96),
                                refScaled(order, 192, 96), refScaled(order, 320, 640)};
        EXPECT_EQ(s.base.x, drawn[0]) << "sheet " << i;
        EXPECT_EQ(s.base.z, drawn[1]) << "sheet " << i;
        EXPECT_EQ(s.vel.x, drawn[2]) << "sheet " << i;
        EXPECT_EQ(s.vel.z, drawn[3]) << "sheet " << i;
        EXPECT_EQ(s.vel.y, drawn[4]) << "sheet " << i;
    }
    EXPECT_EQ(g_sheets[3].base.y, 0.0f);
    expectStreamAt(ref);

    fallUpdate(1);
    const double newY = (0.5 * static_cast<double>(g_sheets[0].vel.y)) * 3.0 + 1279.0;
    EXPECT_EQ(g_sheets[0].pos.y, static_cast<float>(newY)) << "new vel.y " << g_sheets[0].vel.y;
}

// Paths, wraps, re-entries and sway of all 2048 sheets over a run of
// progress values, to the bit against the model; the re-entries change base
// and vel from one call to the next.
TEST_F(FallUpdate, MatchesModelToTheBit) {
    fillWide(77);
    std::vector<Sheet> want(g_sheets, g_sheets + SHEET_COUNT);
    RefRand ref{kSeed};
    int32_t reentries = 0;
    for (float p : {0.0f, 0.013f, 0.37f, 0.5f, 0.8125f, 1.0f, 1.0123f}) {
        const Sway w = refSway(p);
        for (int32_t i = 0; i < SHEET_COUNT; i++) reentries += refFall(want[i], i, p, w, ref) ? 1 : 0;
        g_progress = p;
        fallUpdate(SHEET_COUNT);
        ASSERT_TRUE(sameBits(g_sway[0], w.even)) << "p " << p << " got " << g_sway[0] << " want " << w.even;
        ASSERT_TRUE(sameBits(g_sway[1], w.odd)) << "p " << p << " got " << g_sway[1] << " want " << w.odd;
        for (int32_t i = 0; i < SHEET_COUNT; i++) ASSERT_TRUE(sheetIs(g_sheets[i], want[i], i)) << "p " << p;
    }
    EXPECT_GT(reentries, 100) << "the data exercise too few re-entries";
    expectStreamAt(ref);
}

// Each frame of the fall moves only the active sheets.
TEST_F(FallPhase, PerFrameMovesActiveSheetsOnly) {
    fillWide(31);
    g_activeCount = 128;
    std::vector<Sheet> want(g_sheets, g_sheets + SHEET_COUNT);
    RefRand ref{kSeed};
    const Sway w = refSway(0.3f);
    for (int32_t i = 0; i < 128; i++) refFall(want[i], i, 0.3f, w, ref);

    g_nowMs = 3000;
    g_progress = 0.3f;
    phaseFall();

    for (int32_t i = 0; i < SHEET_COUNT; i++) ASSERT_TRUE(sheetIs(g_sheets[i], want[i], i));
    EXPECT_EQ(g_phase, &phaseFall);
    expectStreamAt(ref);
}

// The end call brings all 2048 sheets, active or not, to the overshot fall
// state, snapshots it (base = pos, base indices = indices), and only then
// draws the heading and the align duration, after every re-entry's draws.
TEST_F(FallPhase, EndFreezesWholeCloudThenDraws) {
    fillWide(1234);
    g_activeCount = 128;
    g_phaseStart = 0;
    g_phaseEnd = 9900;
    g_nowMs = 10000;
    g_progress = static_cast<float>(10000.0 / 9900.0);

    std::vector<Sheet> want(g_sheets, g_sheets + SHEET_COUNT);
    RefRand ref{kSeed};
    const Sway w = refSway(g_progress);
    int32_t lateReentries = 0;
    for (int32_t i = 0; i < SHEET_COUNT; i++) {
        if (refFall(want[i], i, g_progress, w, ref) && i >= 128) lateReentries++;
        want[i].base = want[i].pos;
        want[i].basePitch = want[i].pitch;
        want[i].baseYaw = want[i].yaw;
    }
    ASSERT_GT(lateReentries, 0) << "no inactive sheet re-enters in the data";
    const int32_t target = ref.next() & 0x7F;
    const int32_t duration = 768 + (ref.next() & 0x7F);

    phaseFall();

    for (int32_t i = 0; i < SHEET_COUNT; i++) ASSERT_TRUE(sheetIs(g_sheets[i], want[i], i));
    EXPECT_EQ(g_target, target);
    EXPECT_EQ(g_phaseStart, 10000);
    EXPECT_EQ(g_phaseEnd, 10000 + duration);
    EXPECT_EQ(g_phase, &phaseAlign);
    expectStreamAt(ref);
}

}  // namespace
