// Cross-fade: the drawn cloud blends from the drifting ghosts of the sweep
// into the falling live sheets, which unwind to flat and turn to new headings.
#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

// phaseCrossfade: falls the live sheets with the raw progress b, drifts the
// ghosts on by the eased factor e = 1 + b - b*b/2 (slowing to a stop half a
// wind further on) and writes the blend into the live pool.
void phaseCrossfade() {
    if (msLater(g_nowMs, g_phaseEnd)) {
        fallUpdate(SHEET_COUNT);
        snapshotSheets();
        g_phaseStart = g_nowMs;
        g_phaseEnd = msAdd(g_phaseStart, 21000 + (nextRand() & 0xFFF));
        g_phase = phaseFall;
        return;
    }

    const int32_t n = g_activeCount;
    fallUpdate(n);
    const double b = g_progress;
    g_progress = static_cast<float>((1.0 - b * b * 0.5) + b);
    const double e = g_progress;
    formWind();

    for (int32_t i = 0; i < n; i++) {
        Sheet& g = g_ghosts[i];
        g.pos.x = static_cast<float>(g_wind[0] * e + g.base.x);
        g.pos.z = static_cast<float>(g_wind[1] * e + g.base.z);
        wrapXZ(g);
    }

    for (int32_t i = 0; i < n; i++) {
        Sheet& l = g_sheets[i];
        const Sheet& g = g_ghosts[i];
        l.pos.x = static_cast<float>(g.pos.x + (static_cast<double>(l.pos.x) - g.pos.x) * b);
        l.pos.y = static_cast<float>(g.pos.y + (static_cast<double>(l.pos.y) - g.pos.y) * b);
        l.pos.z = static_cast<float>(g.pos.z + (static_cast<double>(l.pos.z) - g.pos.z) * b);

        // Odd sheets unwind back to 0, even ones on through 64 and 96 to 128.
        const double pitch0 = g.basePitch;
        l.pitch = (i & 1) != 0 ? toIndex(pitch0 - pitch0 * b) : toIndex((128 - g.basePitch) * b + pitch0);

        int32_t yawTurn = l.baseYaw - g.baseYaw;
        if ((i & 2) == 0) yawTurn += 128;
        l.yaw = toIndex(yawTurn * b + g.baseYaw);
    }
}
