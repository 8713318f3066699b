// Whole runs of the program logic: start-up as the program does it, then
// display clock samples and idle turns with a scripted wall clock, over two
// full cycles, with the invariants checked in every frame.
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
#include "support/cycle.h"
#include "support/reference.h"

namespace {

using cycle::durationRange;
using cycle::phaseName;
using cycle::startProgram;
using cycle::successor;

// The generator as the program must have it, for the first draw after the
// clock seeding.
int32_t firstDrawAfterSeed(uint32_t seed) {
    RefRand g{seed};
    return g.next();
}

// Frame times of the scripted clock, in ms: stretches of fast frames (5..15),
// slow frames (40..120) and frames near the target (27..35), with a stall of
// six seconds, the wall clock set back by three seconds, and a second stall.
int32_t frameTime(int k) {
    if (k == 450) return 6000;
    if (k == 1200) return -3000;
    if (k == 1700) return 4500;
    const int block = k % 360;
    if (block < 120) return 5 + (k * 7) % 11;
    if (block < 240) return 40 + (k * 37) % 81;
    return 27 + (k * 5) % 9;
}

// Sway reaches at most 2.5 * |corner 0| = 12.5 * sqrt(2) beyond the box.
constexpr double SWAY_BOUND = 320.0 + 12.5 * 1.4142135623730951 + 1e-3;

bool validIndex(int32_t v) { return v >= 0 && v <= 127; }

struct Entry {
    PhaseHandler phase;
    int32_t duration;
};

struct RunResult {
    std::vector<Entry> entries;  // every phase entered, the first fall included
    int frames = 0;
    std::string failure;         // the first broken invariant, empty if none
};

// Runs start-up and then frames until `transitions` phase changes have been
// seen (or maxFrames). Every frame: the display's clock sample, then the
// idle turn, then the checks.
RunResult runProgram(WallTime start, int transitions, int maxFrames) {
    RunResult r;
    startProgram(start);
    r.entries.push_back({g_phase, msDiff(g_phaseEnd, g_phaseStart)});
    if (g_phase != &phaseFall) r.failure = "first phase is not the fall";

    int64_t wall = static_cast<int64_t>(start.sec) * 1000 + start.ms;
    std::vector<Sheet> ghosts(g_ghosts, g_ghosts + SHEET_COUNT);
    int seen = 0;
    for (int k = 0; k < maxFrames && seen < transitions && r.failure.empty(); k++) {
        wall += frameTime(k);
        sampleClock(WallTime{static_cast<int32_t>(wall / 1000), static_cast<int32_t>(wall % 1000)});
        const PhaseHandler handler = g_phase;
        const int32_t endBefore = g_phaseEnd;
        driveFrame();
        r.frames = k + 1;

        std::ostringstream why;
        const bool changed = g_phase != handler;
        const int32_t n = changed ? SHEET_COUNT : g_activeCount;

        if (g_activeCount < 128 || g_activeCount > 2048) why << "active count " << g_activeCount << "; ";
        if (g_outline != (g_activeCount == 2048 ? 1 : 0)) why << "outline " << g_outline << "; ";
        if (changed != msLater(g_nowMs, endBefore))
            why << phaseName(handler) << (changed ? " ended" : " went on") << " at " << g_nowMs << " with end "
                << endBefore << "; ";
        if (changed) {
            seen++;
            const int32_t duration = msDiff(g_phaseEnd, g_phaseStart);
            r.entries.push_back({g_phase, duration});
            int32_t lo = 0, hi = 0;
            durationRange(g_phase, false, lo, hi);
            if (g_phase != successor(handler))
                why << phaseName(g_phase) << " followed " << phaseName(handler) << "; ";
            if (g_phaseStart != g_nowMs) why << "phase start " << g_phaseStart << " at frame time " << g_nowMs << "; ";
            if (duration < lo || duration > hi)
                why << phaseName(g_phase) << " duration " << duration << " outside " << lo << ".." << hi << "; ";
        }
        for (int i = 0; i < SHEET_COUNT; i++) {
            const Sheet& s = g_sheets[i];
            if (!validIndex(s.pitch) || !validIndex(s.yaw) || !validIndex(s.basePitch) || !validIndex(s.baseYaw)) {
                why << "sheet " << i << " indices " << s.pitch << "/" << s.yaw << "/" << s.basePitch << "/"
                    << s.baseYaw << "; ";
                break;
            }
        }
        // Where the fall placed the sheets this turn, they stay within the
        // box plus the sway; the sweep keeps them within the box.
        const bool fell = handler == &phaseFall || (handler == &phaseCrossfade && changed);
        const double bound = fell ? SWAY_BOUND : 320.0;
        if (fell || handler == &phaseSweep) {
            for (int i = 0; i < n; i++) {
                const Sheet& s = g_sheets[i];
                if (std::fabs(s.pos.x) > bound || std::fabs(s.pos.z) > bound) {
                    why << phaseName(handler) << ": sheet " << i << " at x " << s.pos.x << " z " << s.pos.z
                        << " beyond " << bound << "; ";
                    break;
                }
            }
        }
        // The ghosts are written by the sweep's end and the cross-fade's
        // per-frame calls only.
        if (std::memcmp(ghosts.data(), g_ghosts, sizeof g_ghosts) != 0) {
            const bool allowed = (handler == &phaseSweep && changed) || (handler == &phaseCrossfade && !changed);
            if (!allowed)
                why << "ghost pool written by " << phaseName(handler) << (changed ? " (end call)" : "") << "; ";
            ghosts.assign(g_ghosts, g_ghosts + SHEET_COUNT);
        }
        // The sweep starts from the aligned, still cloud.
        if (changed && g_phase == &phaseSweep) {
            for (int i = 0; i < SHEET_COUNT; i++) {
                const Sheet& s = g_sheets[i];
                if (s.pitch != 32 || s.basePitch != 32 || s.yaw != g_target || s.baseYaw != g_target ||
                    std::memcmp(&s.pos, &s.base, sizeof(Vec3)) != 0) {
                    why << "sweep entered with sheet " << i << " not upright at heading " << g_target
                        << " or base != pos; ";
                    break;
                }
            }
        }
        if (!why.str().empty()) {
            std::ostringstream o;
            o << "frame " << k << " (frame time " << frameTime(k) << ", g_nowMs " << g_nowMs << ", handler "
              << phaseName(handler) << "): " << why.str();
            r.failure = o.str();
        }
    }
    return r;
}

// Two full cycles, fall -> align -> hold -> sweep -> cross-fade -> fall and
// once more, through fast, slow, stalled and set-back frames.
TEST(RunTest, TwoCyclesKeepEveryInvariant) {
    const WallTime starts[] = {{1700000000, 998}, {1234567, 3}};
    for (const WallTime& start : starts) {
        const RunResult r = runProgram(start, 10, 8000);
        ASSERT_TRUE(r.failure.empty()) << "start " << start.sec << "." << start.ms << ": " << r.failure;
        ASSERT_EQ(r.entries.size(), 11u) << "start " << start.sec << ": only " << r.entries.size() - 1
                                         << " phase changes in " << r.frames << " frames";
        for (size_t j = 0; j < r.entries.size(); j++) {
            const Entry& e = r.entries[j];
            EXPECT_EQ(e.phase, cycle::kPhases[j % 5])
                << "start " << start.sec << " entry " << j << " is " << phaseName(e.phase);
            int32_t lo = 0, hi = 0;
            durationRange(e.phase, j == 0, lo, hi);
            EXPECT_GE(e.duration, lo) << "start " << start.sec << " entry " << j << " " << phaseName(e.phase);
            EXPECT_LE(e.duration, hi) << "start " << start.sec << " entry " << j << " " << phaseName(e.phase);
        }
        // The first fall's duration is the first draw after the clock seeding.
        EXPECT_EQ(r.entries[0].duration, 9000 + (firstDrawAfterSeed(static_cast<uint32_t>(start.sec)) & 0xFFF))
            << "start " << start.sec;
    }
}

struct Final {
    std::vector<Sheet> live, ghosts;
    int32_t phaseStart, phaseEnd, target, active, nowMs, nextDraw;
    PhaseHandler phase;
    int frames;
};

Final finalState(WallTime start) {
    const RunResult r = runProgram(start, 10, 8000);
    EXPECT_TRUE(r.failure.empty()) << r.failure;
    Final f;
    f.live.assign(g_sheets, g_sheets + SHEET_COUNT);
    f.ghosts.assign(g_ghosts, g_ghosts + SHEET_COUNT);
    f.phaseStart = g_phaseStart;
    f.phaseEnd = g_phaseEnd;
    f.target = g_target;
    f.active = g_activeCount;
    f.nowMs = g_nowMs;
    f.nextDraw = nextRand();
    f.phase = g_phase;
    f.frames = r.frames;
    return f;
}

// The same start second and the same frame times give the same pools and
// scheduler to the bit.
TEST(RunTest, SameStartAndFramesGiveIdenticalPools) {
    const WallTime start{1700000000, 998};
    const Final a = finalState(start);
    const Final b = finalState(start);
    ASSERT_EQ(a.frames, b.frames);
    EXPECT_EQ(std::memcmp(a.live.data(), b.live.data(), sizeof(Sheet) * SHEET_COUNT), 0) << "live pools differ";
    EXPECT_EQ(std::memcmp(a.ghosts.data(), b.ghosts.data(), sizeof(Sheet) * SHEET_COUNT), 0) << "ghost pools differ";
    EXPECT_EQ(a.phaseStart, b.phaseStart);
    EXPECT_EQ(a.phaseEnd, b.phaseEnd);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.nowMs, b.nowMs);
    EXPECT_EQ(a.nextDraw, b.nextDraw) << "generator states differ";
    EXPECT_EQ(a.phase, b.phase);
}

// Start-ups in different seconds seed the same cloud from the generator's
// initial state; only the draws after the clock seeding differ, from the
// first phase's duration on.
TEST(RunTest, StartSecondChangesFirstDurationNotTheCloud) {
    const int32_t secA = 1700000000, secB = 1700000001;
    const int32_t wantA = 9000 + (firstDrawAfterSeed(static_cast<uint32_t>(secA)) & 0xFFF);
    const int32_t wantB = 9000 + (firstDrawAfterSeed(static_cast<uint32_t>(secB)) & 0xFFF);
    ASSERT_NE(wantA, wantB) << "pick start seconds whose first draws differ";

    startProgram(WallTime{secA, 500});
    const std::vector<Sheet> cloudA(g_sheets, g_sheets + SHEET_COUNT);
    const int32_t durA = msDiff(g_phaseEnd, g_phaseStart);
    EXPECT_EQ(g_phaseStart, 500);
    EXPECT_EQ(g_phase, &phaseFall);

    startProgram(WallTime{secB, 500});
    const int32_t durB = msDiff(g_phaseEnd, g_phaseStart);
    EXPECT_EQ(std::memcmp(cloudA.data(), g_sheets, sizeof g_sheets), 0) << "seeded clouds differ";
    EXPECT_EQ(durA, wantA);
    EXPECT_EQ(durB, wantB);
    EXPECT_NE(durA, durB);
}

}  // namespace
