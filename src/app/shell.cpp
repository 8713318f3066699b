// The shell's state: the millisecond clock and the window extents.
#include "app/app.h"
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
int32_t g_fitW;
int32_t g_fitH;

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

// sampleClock: (sec - start) * 1000 + ms, wrapping in two's complement.
void sampleClock(WallTime t) {
    g_prevMs = g_nowMs;
    const uint32_t secs = static_cast<uint32_t>(t.sec) - static_cast<uint32_t>(g_startSec);
    g_nowMs = static_cast<int32_t>(secs * 1000u + static_cast<uint32_t>(t.ms));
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
