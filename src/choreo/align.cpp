// Turning and holding: every sheet turns upright to the common heading, then
// the cloud holds still for a second.
#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

static constexpr int32_t UPRIGHT = 32;      // a quarter turn about x
static constexpr int32_t FULL_TURN = 128;
static constexpr int32_t HOLD_MS = 1000;

// phaseAlign: linear turns in index space from the fall's snapshot. Even
// sheets pitch one extra turn forward, and sheets with bit 1 clear yaw one
// extra turn forward, so the cloud turns in two groups per axis. The end
// test comes after the turn, in the same call.
void phaseAlign() {
    const double p = g_progress;
    for (int32_t i = 0; i < g_activeCount; i++) {
        Sheet& s = g_sheets[i];
        const int32_t pitchGoal = (i & 1) != 0 ? UPRIGHT : UPRIGHT + FULL_TURN;
        s.pitch = toIndex(s.basePitch + (pitchGoal - s.basePitch) * p);
        int32_t yawTurn = g_target - s.baseYaw;
        if ((i & 2) == 0) yawTurn += FULL_TURN;
        s.yaw = toIndex(s.baseYaw + yawTurn * p);
    }

    if (!msLater(g_nowMs, g_phaseEnd)) return;
    for (Sheet& s : g_sheets) {
        s.pitch = s.basePitch = UPRIGHT;
        s.yaw = s.baseYaw = g_target;
    }
    g_phaseStart = g_nowMs;
    g_phaseEnd = msAdd(g_phaseStart, HOLD_MS);
    g_phase = phaseHold;
}

// phaseHold: nothing moves; the end draws the sweep's duration.
void phaseHold() {
    if (!msLater(g_nowMs, g_phaseEnd)) return;
    g_phaseStart = g_nowMs;
    g_phaseEnd = msAdd(g_phaseStart, 9000 + (nextRand() & 0xFFF));
    g_phase = phaseSweep;
}
