// The shell's state: the millisecond clock and the window extents.
#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

float g_pi;
int32_t g_startSec;
int32_t g_nowMs;
int32_t g_prevMs;
int32_t g_winW;
int32_t g_winH;
float g_frustumX;
float g_frustumY;
float g_camAngle;
float g_camHeight;
int32_t g_outline;
int32_t g_maxViewW = INT32_MAX;
int32_t g_maxViewH = INT32_MAX;
SizeRequest g_requests[SIZE_REQUESTS];
int32_t g_requestCount;
int32_t g_requestsSent;
int32_t g_reshapes;
int32_t g_wantW;
int32_t g_wantH;
int32_t g_wantAt;

// startClock: g_nowMs starts at the reading's millisecond and g_prevMs one
// target frame earlier, so an idle turn before any display measures 31 ms.
// Re-seeding from the start second makes every later draw differ by run.
void startClock(WallTime t) {
    g_activeCount = START_ACTIVE;
    g_startSec = t.sec;
    seedRand(static_cast<uint32_t>(g_startSec));
    g_nowMs = t.ms;
    g_prevMs = g_nowMs - TARGET_FRAME_MS;
    g_camAngle = 0.0f;
}

// PAUSE_MS: a sample this long after the previous one or longer is a pause.
static constexpr int32_t PAUSE_MS = 1000;

// followClock: the running phase keeps to the animation's own time across a
// step of the wall clock. After a pause (a stopped process, a suspended
// machine, a clock put forward) its progress would leap by the whole gap,
// ending a fall with the cloud far below the floor; a clock set back past
// the phase's start would leave the phase in the future, its progress far
// below 0. In both cases the phase's start and end move by the step, so it
// goes on from the progress it had at the previous sample. Runs once per
// sample, so a second idle turn before the next one never moves it again;
// the count still sees the whole interval.
static void followClock(int32_t stepMs) {
    const bool paused = stepMs > PAUSE_MS;
    const bool setBack = stepMs < 0 && msLater(g_phaseStart, g_nowMs);
    if (!paused && !setBack) return;
    g_phaseStart = msAdd(g_phaseStart, stepMs);
    g_phaseEnd = msAdd(g_phaseEnd, stepMs);
}

// sampleClock: (sec - start) * 1000 + ms, wrapping in two's complement, then
// the clock rules for the step since the previous sample.
void sampleClock(WallTime t) {
    g_prevMs = g_nowMs;
    const uint32_t secs = static_cast<uint32_t>(t.sec) - static_cast<uint32_t>(g_startSec);
    g_nowMs = static_cast<int32_t>(secs * 1000u + static_cast<uint32_t>(t.ms));
    followClock(msDiff(g_nowMs, g_prevMs));
}

void readClock() { sampleClock(readWallTime()); }

// setExtents: the shorter side spans -1..1 at the near plane. An empty window
// keeps the previous extents; its viewport shows nothing anyway.
void setExtents(int w, int h) {
    g_winW = w;
    g_winH = h;
    if (w <= 0 || h <= 0) return;
    if (w > h) {
        g_frustumY = 1.0f;
        g_frustumX = static_cast<float>(static_cast<double>(w) / h);
    } else {
        g_frustumX = 1.0f;
        g_frustumY = static_cast<float>(static_cast<double>(h) / w);
    }
}
