// Wind sweep: the aligned cloud slides edgewise along the upright sheets'
// horizontal edges, wrapping around the box.
#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

float g_wind[2];

// formWind: corner 0 of the upright square at the common heading, times
// 1000: a 5000-unit displacement along the sheets' own edges.
void formWind() {
    const Vec3& c = g_orient[32][g_target].corner[0];
    g_wind[0] = static_cast<float>(1000.0 * c.x);
    g_wind[1] = static_cast<float>(1000.0 * c.z);
}

// windMove: sheets 0..n-1 at base + progress * wind, wrapped.
void windMove(int32_t n) {
    formWind();
    const double p = g_progress;
    for (int32_t i = 0; i < n; i++) {
        Sheet& s = g_sheets[i];
        s.pos.x = static_cast<float>(p * g_wind[0] + s.base.x);
        s.pos.z = static_cast<float>(p * g_wind[1] + s.base.z);
        wrapXZ(s);
    }
}

// phaseSweep: at the end freezes the swept cloud into the ghost pool and gives
// every live sheet new fall speeds and a new heading for the cross-fade.
void phaseSweep() {
    if (!msLater(g_nowMs, g_phaseEnd)) {
        windMove(g_activeCount);
        return;
    }
    windMove(SHEET_COUNT);
    snapshotSheets();
    for (int32_t i = 0; i < SHEET_COUNT; i++) g_ghosts[i] = g_sheets[i];
    for (Sheet& s : g_sheets) {
        s.vel.x = randScaled(320, 160);
        s.vel.z = randScaled(320, 160);
        s.vel.y = randScaled(320, 640);
        s.baseYaw = rand7();
    }
    g_phaseStart = g_nowMs;
    g_phaseEnd = msAdd(g_phaseStart, 9000 + nextRand() % 4096);
    g_phase = phaseCrossfade;
}
