// The whole program without its toolkit loop: start-up exactly as main runs
// it (against whatever GL the test links), then frames of one display and
// one idle turn on a wall clock that the test moves by hand.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "choreo/phases.h"
#include "render/render.h"
#include "scene/sheets.h"
#include "support/cycle.h"

namespace script {

// The wall clock that readWallTime reports, in ms since 1970.
extern int64_t g_wallMs;

// Start-up as main does it, with the clock standing at wallMs, and the first
// reshape that the toolkit delivers before the first display.
inline void start(int64_t wallMs) {
    cycle::resetProcessState();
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

}  // namespace script
