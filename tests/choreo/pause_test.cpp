// A pause of the whole program (a stopped process, a suspended machine, a
// clock put forward) while each phase of the first cycle runs: the running
// phase goes on from the progress it had before the pause, the picture stays
// in the box, and the count falls with the long frame and climbs back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"
#include "support/cycle.h"

namespace {

using cycle::phaseName;

constexpr int64_t START_MS = 1700000000LL * 1000 + 250;
constexpr int32_t FRAME_MS = 10;
// How long the picture is followed after the pause, in frames of FRAME_MS.
constexpr int FOLLOW_FRAMES = 80 * 1000 / FRAME_MS;
// At least this share of the live pool stays within the box's height.
constexpr double IN_BOX_SHARE = 0.5;
constexpr float BOX_HEIGHT_BOUND = 400.0f;

constexpr int64_t SECOND = 1000, MINUTE = 60 * SECOND, HOUR = 60 * MINUTE, DAY = 24 * HOUR;
const int64_t kGaps[] = {3 * SECOND, 10 * SECOND, MINUTE, HOUR, DAY};
// Points of a phase at which the pause comes, as shares of its duration.
const double kPoints[] = {0.3, 0.85};

int64_t g_wall;

// One frame: the display samples the clock stepMs later, then an idle turn.
void frame(int64_t stepMs) {
    g_wall += stepMs;
    sampleClock(WallTime{static_cast<int32_t>(g_wall / 1000), static_cast<int32_t>(g_wall % 1000)});
    driveFrame();
}

// Share of the whole live pool within the box's height.
double inBoxShare() {
    int in = 0;
    for (const Sheet& s : g_sheets) in += std::fabs(s.pos.y) <= BOX_HEIGHT_BOUND ? 1 : 0;
    return static_cast<double>(in) / SHEET_COUNT;
}

// Starts the program and runs ordinary frames until `phase` of the first
// cycle has run for `point` of its duration.
::testing::AssertionResult runTo(PhaseHandler phase, double point) {
    g_wall = START_MS;
    cycle::startProgram(WallTime{static_cast<int32_t>(g_wall / 1000), static_cast<int32_t>(g_wall % 1000)});
    for (int k = 0; k < 10000; k++) {
        const PhaseHandler ran = g_phase;
        frame(FRAME_MS);
        if (ran == phase && g_phase == phase &&
            msDiff(g_nowMs, g_phaseStart) >= point * msDiff(g_phaseEnd, g_phaseStart))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the first " << phaseName(phase) << " never reached " << point;
}

class Pause : public ::testing::TestWithParam<int> {};

TEST_P(Pause, ThePhaseResumesWhereItStoppedAndThePictureStaysInTheBox) {
    const PhaseHandler phase = cycle::kPhases[GetParam()];
    for (double point : kPoints) {
        for (int64_t gap : kGaps) {
            SCOPED_TRACE(::testing::Message() << "a pause of " << gap / 1000 << " s at " << point << " of the "
                                              << phaseName(phase));
            ASSERT_TRUE(runTo(phase, point));
            const float progress = g_progress;
            const int32_t duration = msDiff(g_phaseEnd, g_phaseStart);
            const int32_t left = msDiff(g_phaseEnd, g_nowMs);
            const int32_t count = g_activeCount;

            frame(gap);
            EXPECT_EQ(g_phase, phase) << "the pause ended the phase";
            EXPECT_EQ(g_progress, progress) << "the phase did not go on from where it stopped";
            EXPECT_EQ(msDiff(g_phaseEnd, g_phaseStart), duration);
            EXPECT_EQ(msDiff(g_phaseEnd, g_nowMs), left) << "the time the phase had left";
            EXPECT_EQ(g_activeCount, adjustCount(count, static_cast<int32_t>(gap)))
                << "the count sees the whole interval";
            EXPECT_LT(g_activeCount, count);

            bool recovered = false, ended = false;
            int32_t after = 0;
            for (int k = 0; k < FOLLOW_FRAMES; k++) {
                const PhaseHandler ran = g_phase;
                frame(FRAME_MS);
                after += FRAME_MS;
                recovered = recovered || g_activeCount == MAX_ACTIVE;
                if (!ended && ran == phase && g_phase != phase) {
                    ended = true;
                    EXPECT_GT(after, left) << "the phase ended early";
                    EXPECT_LE(after, left + FRAME_MS) << "the phase ended late";
                }
                const double share = inBoxShare();
                if (share < IN_BOX_SHARE) {
                    ADD_FAILURE() << "only " << share * 100 << " % of the live pool within the box's height "
                                  << after << " ms after the pause, in the " << phaseName(g_phase);
                    break;
                }
            }
            EXPECT_TRUE(ended) << "the phase never ended after the pause";
            EXPECT_TRUE(recovered) << "the count never climbed back to " << MAX_ACTIVE;
        }
    }
}

// Test names after the phases.
std::string phaseParamName(const ::testing::TestParamInfo<int>& info) {
    const char* const names[] = {"Fall", "Align", "Hold", "Sweep", "Crossfade"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, Pause, ::testing::Range(0, 5), phaseParamName);

}  // namespace
