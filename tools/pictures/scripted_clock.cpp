// The scripted wall clock: reading n gives the start second plus n * 10 ms.
// Start-up reads it once and every display once more, so each frame lasts
// exactly 10 ms on the program's millisecond scale.
#include "app/app.h"
#include "scripted_clock.h"

static int64_t g_readings = 0;

// readWallTime: the script's next reading, split into seconds and milliseconds.
WallTime readWallTime() {
    const int64_t ms = g_readings * SCRIPT_STEP_MS;
    g_readings++;
    WallTime t;
    t.sec = static_cast<int32_t>(SCRIPT_START_SEC + ms / 1000);
    t.ms = static_cast<int32_t>(ms % 1000);
    return t;
}

// scriptedReadings: how far the script has gone.
int64_t scriptedReadings() { return g_readings; }
