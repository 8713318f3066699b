// The scripted scene the benchmarks run on, and the copies of it that each
// timed loop starts from; free of the benchmark library, so that the Windows
// frame bench (win_frame.cpp) shares it.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

// The scripted clock: the scene starts at this wall-clock second and every
// frame takes the target frame time, so the driver keeps the count it has.
inline constexpr int32_t BENCH_START_SEC = 1700000000;
inline constexpr int32_t BENCH_FRAME_MS = TARGET_FRAME_MS;

// Everything the choreography, the driver and the renderer read or write,
// except the generator, whose state cannot be read back.
struct SceneState {
    Sheet sheets[SHEET_COUNT];
    Sheet ghosts[SHEET_COUNT];
    int32_t activeCount;
    int32_t outline;
    int32_t startSec;
    int32_t nowMs;
    int32_t prevMs;
    int32_t phaseStart;
    int32_t phaseEnd;
    int32_t target;
    float progress;
    float camAngle;
    float camHeight;
    float sway[2];
    float wind[2];
    PhaseHandler phase;
    int32_t turn;  // scripted frames since the clock start
};

// The scene part of start-up (table, seeding from the generator's initial
// state, clock start, first phase) on the scripted clock, at full count.
void startScene();
// One frame of the scripted clock: the display's clock sample, then the idle
// turn of the driver.
void stepScene();
// Copies the live state into `out`, or back from `in`; the generator is
// re-seeded, which changes which numbers are drawn, not how many.
void saveScene(SceneState& out);
void restoreScene(const SceneState& in);
// Restores everything but the two pools.
void restoreValues(const SceneState& in);

// The state right after `handler` was entered (the fall: its second entry,
// after a whole cycle), as the end call of its predecessor left it.
const SceneState& phaseEntry(PhaseHandler handler);
// The state of the idle turn in which `handler` ends: the clock sampled past
// its end and the driver's values set, the handler not yet called.
const SceneState& phaseEnding(PhaseHandler handler);
