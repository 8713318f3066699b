// Helpers for tests that run the system through whole cycles: the process
// state put back as it starts, the five phases by name and in their order,
// the range of each phase's duration, and how much of the cloud the camera
// sees.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/orient.h"
#include "scene/sheets.h"

namespace cycle {

// The five phases in the order of the cycle, from the fall.
inline const PhaseHandler kPhases[] = {&phaseFall, &phaseAlign, &phaseHold, &phaseSweep, &phaseCrossfade};

// Everything the process starts with: zeroed globals and pools, the window
// extents of no window yet, and the generator in its initial state, so that
// one test program can start the system several times.
inline void resetProcessState() {
    std::memset(g_sheets, 0, sizeof g_sheets);
    std::memset(g_ghosts, 0, sizeof g_ghosts);
    g_activeCount = 0;
    g_target = 0;
    g_progress = 0.0f;
    g_phase = nullptr;
    g_phaseStart = g_phaseEnd = 0;
    g_outline = 0;
    g_camAngle = g_camHeight = 0.0f;
    g_nowMs = g_prevMs = 0;
    g_startSec = 0;
    g_winW = g_winH = 0;
    g_frustumX = g_frustumY = 0.0f;
    g_maxViewW = g_maxViewH = INT32_MAX;
    g_requestCount = 0;
    g_reshapes = 0;
    g_wantW = g_wantH = g_wantAt = 0;
    seedRand(1);
}

// Start-up of everything that only computes, in the program's order: pi and
// the table, the seeding from the generator's initial state, the clock start,
// the first phase.
inline void startProgram(WallTime start) {
    resetProcessState();
    g_pi = static_cast<float>(std::atan2(0.0, -1.0));
    buildOrientTable();
    seedSheets();
    startClock(start);
    startFirstPhase();
}

// The name of a phase handler for messages; "none" for anything else.
inline const char* phaseName(PhaseHandler h) {
    if (h == &phaseFall) return "fall";
    if (h == &phaseAlign) return "align";
    if (h == &phaseHold) return "hold";
    if (h == &phaseSweep) return "sweep";
    if (h == &phaseCrossfade) return "cross-fade";
    return "none";
}

// The phase that follows h in the cycle; nullptr for anything not a phase.
inline PhaseHandler successor(PhaseHandler h) {
    if (h == &phaseFall) return &phaseAlign;
    if (h == &phaseAlign) return &phaseHold;
    if (h == &phaseHold) return &phaseSweep;
    if (h == &phaseSweep) return &phaseCrossfade;
    if (h == &phaseCrossfade) return &phaseFall;
    return nullptr;
}

// The range of a phase's duration on entry, from the cycle table; the first
// fall is the short one.
inline void durationRange(PhaseHandler h, bool firstFall, int32_t& lo, int32_t& hi) {
    if (h == &phaseFall) {
        lo = firstFall ? 9000 : 21000;
        hi = firstFall ? 13095 : 25095;
    } else if (h == &phaseAlign) {
        lo = 768;
        hi = 895;
    } else if (h == &phaseHold) {
        lo = hi = 1000;
    } else {
        lo = 9000;
        hi = 13095;
    }
}

// Whether a sheet lies in the box seen by the camera: the box with the sway
// and a margin for sheets that re-entered above it.
inline bool inView(const Sheet& s) {
    return std::isfinite(s.pos.x) && std::isfinite(s.pos.y) && std::isfinite(s.pos.z) &&
           std::fabs(s.pos.x) <= 340.0f && std::fabs(s.pos.z) <= 340.0f && std::fabs(s.pos.y) <= 1000.0f;
}

// Share of sheets 0..n-1 in view. The tests watch the sheets drawn before a
// step of the clock: the count that such a step drives to 2048 also shows
// sheets that were left below the floor while they were not active.
inline double inViewShare(int n) {
    int in = 0;
    for (int i = 0; i < n; i++) in += inView(g_sheets[i]) ? 1 : 0;
    return static_cast<double>(in) / n;
}

}  // namespace cycle
