// The wall clock set back by an hour or a day, or put forward by an hour or
// a day, while each of the five phases runs: the real start-up, renderer and
// idle turn on a scripted clock (a do-nothing GL underneath). The count goes
// to its limit in the turn after the step, the running phase goes on where
// it was, the picture stays in the box, the phases keep their times and go
// on cycling, and no turn takes long.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "hostile/scripted_run.h"
#include "support/cycle.h"

namespace {

using cycle::inViewShare;
using cycle::kPhases;
using cycle::phaseName;
using script::frame;

constexpr int64_t START_MS = 1700000000LL * 1000 + 250;
constexpr int32_t FRAME_MS = 30;  // inside the dead band: the count stays put
constexpr int64_t HOUR_MS = 3600LL * 1000;
constexpr int64_t DAY_MS = 24 * HOUR_MS;
// No turn, the end work of a phase included, may take this long.
constexpr double TURN_LIMIT_S = 1.0;
// Share of the drawn sheets that must lie in the box seen by the camera.
constexpr double IN_VIEW_SHARE = 0.9;

bool allFinite() {
    for (const Sheet* pool : {g_sheets, g_ghosts}) {
        for (int i = 0; i < SHEET_COUNT; i++) {
            const Sheet& s = pool[i];
            const float v[] = {s.pos.x, s.pos.y, s.pos.z, s.base.x, s.base.y, s.base.z, s.vel.x, s.vel.y, s.vel.z};
            for (float f : v) {
                if (!std::isfinite(f)) return false;
            }
            for (int32_t k : {s.pitch, s.yaw, s.basePitch, s.baseYaw}) {
                if (k < 0 || k > 127) return false;
            }
        }
    }
    return true;
}

// One frame, timed.
double timedFrame(int64_t stepMs) {
    const auto t0 = std::chrono::steady_clock::now();
    frame(stepMs);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs ordinary frames until the last turn was one of `phase` with at least
// half of its time gone.
::testing::AssertionResult runToMiddleOf(PhaseHandler phase) {
    for (int k = 0; k < 4000; k++) {
        const PhaseHandler ran = g_phase;
        frame(FRAME_MS);
        if (ran == phase && g_phase == phase &&
            2 * msDiff(g_nowMs, g_phaseStart) >= msDiff(g_phaseEnd, g_phaseStart))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the " << phaseName(phase) << " never reached half its time";
}

// Ordinary frames through `transitions` phase changes: each one to the next
// phase of the cycle with a duration in range, every position finite and no
// turn slow; sheets 0..watched-1 stay in view (none for 0).
::testing::AssertionResult cycleOn(int transitions, int watched) {
    int seen = 0;
    for (int k = 0; k < 8000 && seen < transitions; k++) {
        const PhaseHandler before = g_phase;
        const double took = timedFrame(FRAME_MS);
        if (took > TURN_LIMIT_S)
            return ::testing::AssertionFailure() << "a " << phaseName(before) << " turn took " << took << " s";
        if (!allFinite())
            return ::testing::AssertionFailure() << "a non-finite value or a bad index after a " << phaseName(before)
                                                 << " turn";
        if (g_phase != before) {
            if (g_phase != cycle::successor(before))
                return ::testing::AssertionFailure() << phaseName(g_phase) << " followed " << phaseName(before);
            int32_t lo = 0, hi = 0;
            cycle::durationRange(g_phase, false, lo, hi);
            const int32_t d = msDiff(g_phaseEnd, g_phaseStart);
            if (d < lo || d > hi)
                return ::testing::AssertionFailure() << phaseName(g_phase) << " entered with duration " << d;
            seen++;
        } else if (g_progress < 0.0f || g_progress > 1.0f + 2.0f * FRAME_MS / 768.0f) {
            // The eased factor of the cross-fade lies in 1..1.5.
            if (!(g_phase == &phaseCrossfade && g_progress >= 1.0f && g_progress <= 1.5f))
                return ::testing::AssertionFailure() << phaseName(g_phase) << " at progress " << g_progress;
        }
        if (watched > 0 && inViewShare(watched) < IN_VIEW_SHARE)
            return ::testing::AssertionFailure() << "only " << inViewShare(watched) * 100 << " % of the sheets in view during "
                                                 << phaseName(before) << " at g_nowMs " << g_nowMs;
    }
    if (seen < transitions) return ::testing::AssertionFailure() << "only " << seen << " phase changes";
    return ::testing::AssertionSuccess();
}

// Without any step of the clock the picture stays in view through two whole
// cycles: the measure that the steps are held to.
TEST(ClockScript, OrdinaryRunStaysInView) {
    script::start(START_MS);
    EXPECT_TRUE(cycleOn(10, START_ACTIVE));
}

// The clock stepped while a phase runs: the phase goes on where it was,
// keeps the time it had left, and the cycle goes on in view. A step back
// raises the count to its upper limit, a step forward lowers it to the lower.
void stepWhile(PhaseHandler phase, int64_t step) {
    script::start(START_MS);
    ASSERT_TRUE(runToMiddleOf(phase));
    const float progressBefore = g_progress;
    const int drawnBefore = g_activeCount;
    const int32_t left = msDiff(g_phaseEnd, g_nowMs);
    const int32_t duration = msDiff(g_phaseEnd, g_phaseStart);

    const double took = timedFrame(FRAME_MS + step);
    EXPECT_LE(took, TURN_LIMIT_S);
    EXPECT_EQ(g_activeCount, step < 0 ? MAX_ACTIVE : MIN_ACTIVE) << "the count goes to its limit";
    // The sheets drawn before and after the step. Frames inside the dead band
    // keep a lowered count where it is; sheets left inactive through a fall
    // miss its re-entries, as ever.
    const int watched = std::min(drawnBefore, g_activeCount);
    ASSERT_EQ(g_phase, phase) << "the step ended the phase";
    EXPECT_EQ(g_progress, progressBefore) << "the phase goes on where it was";
    EXPECT_EQ(msDiff(g_phaseEnd, g_phaseStart), duration);
    EXPECT_GE(inViewShare(watched), IN_VIEW_SHARE);

    // It ends once the time it had left has passed, not an hour earlier or later.
    int32_t after = 0;
    while (g_phase == phase && after <= left + 2 * FRAME_MS) {
        frame(FRAME_MS);
        after += FRAME_MS;
        ASSERT_GE(inViewShare(watched), IN_VIEW_SHARE) << after << " ms after the step";
        if (g_phase == phase) {
            ASSERT_GE(g_progress, 0.0f) << after << " ms after the step";
        }
    }
    EXPECT_NE(g_phase, phase) << "still running " << after << " ms after the step, with " << left
                              << " ms left before it";
    EXPECT_GT(after, left);
    EXPECT_LE(after, left + FRAME_MS);
    EXPECT_TRUE(cycleOn(5, watched));
}

TEST(ClockScript, SetBackWhileEachPhaseRuns) {
    for (int64_t back : {HOUR_MS, DAY_MS}) {
        for (PhaseHandler phase : kPhases) {
            SCOPED_TRACE(::testing::Message() << "set back by " << back / 1000 << " s in the " << phaseName(phase));
            stepWhile(phase, -back);
        }
    }
}

TEST(ClockScript, ForwardWhileEachPhaseRuns) {
    for (int64_t forward : {HOUR_MS, DAY_MS}) {
        for (PhaseHandler phase : kPhases) {
            SCOPED_TRACE(::testing::Message() << "forward by " << forward / 1000 << " s in the " << phaseName(phase));
            stepWhile(phase, forward);
        }
    }
}

}  // namespace
