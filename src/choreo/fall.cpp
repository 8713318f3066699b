// Falling and swaying: straight paths from the phase-start snapshot, wrapped
// around the box, re-entering from below, swayed along a diagonal and rocked.
#include <cmath>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

float g_sway[2];

// A sheet below the floor re-enters one box height higher at a new x and z.
static constexpr float FLOOR_Y = -320.0f;
static constexpr double REENTRY_LIFT = 640.0;
static constexpr double PATH_FACTOR = 3.0;  // a phase moves a sheet by 3 * vel
static constexpr double SWAY_AMPLITUDE = 2.5;
static constexpr double TILT_STEPS = 10.0;

// fallUpdate: positions and rocking tilts of sheets 0..n-1 for progress p.
// Sheets sway with -sin(10 pi p), -sin(17 pi p), +sin(10 pi p), +sin(17 pi p)
// by index mod 4, so neighbours swing against each other at two rates.
void fallUpdate(int32_t n) {
    const double p = g_progress;
    const double q = p * static_cast<double>(g_pi);
    g_sway[1] = static_cast<float>(std::sin(17.0 * q));
    g_sway[0] = static_cast<float>(std::sin(10.0 * q));

    for (int32_t i = 0; i < n; i++) {
        Sheet& s = g_sheets[i];
        s.pos.x = static_cast<float>((p * s.vel.x) * PATH_FACTOR + s.base.x);
        s.pos.y = static_cast<float>((p * s.vel.y) * PATH_FACTOR + s.base.y);
        s.pos.z = static_cast<float>((p * s.vel.z) * PATH_FACTOR + s.base.z);
        wrapXZ(s);

        // The path changes from the next update on; this frame still shows
        // the low point.
        if (s.pos.y < FLOOR_Y) {
            s.base.y = static_cast<float>(s.base.y + REENTRY_LIFT);
            s.base.x = randScaled(640, 320);
            s.base.z = randScaled(640, 320);
            s.vel.x = randScaled(192, 96);
            s.vel.z = randScaled(192, 96);
            s.vel.y = randScaled(320, 640);
        }

        const double sway = g_sway[i & 1];
        const double k = (i & 2) != 0 ? sway : -sway;
        const Vec3& d = g_orient[0][s.yaw].corner[0];
        s.pos.x = static_cast<float>(s.pos.x + SWAY_AMPLITUDE * k * d.x);
        s.pos.z = static_cast<float>(s.pos.z + SWAY_AMPLITUDE * k * d.z);
        s.pitch = toIndex(TILT_STEPS * k);
    }
}

// phaseFall: falls the active sheets; at the end freezes the whole cloud and
// draws the common heading and the align duration (768..895 ms).
void phaseFall() {
    if (!msLater(g_nowMs, g_phaseEnd)) {
        fallUpdate(g_activeCount);
        return;
    }
    fallUpdate(SHEET_COUNT);
    snapshotSheets();
    g_target = rand7();
    g_phaseStart = g_nowMs;
    g_phaseEnd = msAdd(g_phaseStart, 768 + rand7());
    g_phase = phaseAlign;
}
