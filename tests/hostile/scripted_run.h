// The whole program without its toolkit loop: start-up exactly as main runs
// it (against whatever GL the test links), then frames of one display and
// one idle turn on a wall clock that the test moves by hand.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/app.h"
#include "choreo/phases.h"
#include "render/render.h"
#include "scene/sheets.h"

namespace script {

// The wall clock that readWallTime reports, in ms since 1970.
extern int64_t g_wallMs;

// Everything the process starts with: zeroed globals and pools and the
// generator in its initial state, so that one test program can start the
// system several times.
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
    seedRand(1);
}

// Start-up as main does it, with the clock standing at wallMs, and the first
// reshape that the toolkit delivers before the first display.
inline void start(int64_t wallMs) {
    resetProcessState();
    g_wallMs = wallMs;
    static char name[] = "varnet";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    startUp(&argc, argv);
    onReshape(300, 300);
}

// One turn of the main loop after the clock has moved by stepMs: the display
// (which samples the clock) and then the idle turn.
inline void frame(int64_t stepMs) {
    g_wallMs += stepMs;
    onDisplay();
    onIdle();
}

inline const char* phaseName(PhaseHandler h) {
    if (h == &phaseFall) return "fall";
    if (h == &phaseAlign) return "align";
    if (h == &phaseHold) return "hold";
    if (h == &phaseSweep) return "sweep";
    if (h == &phaseCrossfade) return "cross-fade";
    return "none";
}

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

}  // namespace script
