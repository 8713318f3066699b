// Frame driver: the load control, the camera and the call of the running phase.
#include <cmath>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

static constexpr int32_t ORBIT_PERIOD_MS = 50000;
static constexpr double ORBIT_FACTOR = 4e-5;      // 2 / ORBIT_PERIOD_MS: one turn per 50 s
static constexpr int32_t BOB_PERIOD_MS = 20000;
static constexpr float BOB_FACTOR = 1e-4f;        // 2 / BOB_PERIOD_MS, as float

// adjustCount: one sheet fewer for each whole 4 ms that the frame took over
// 31 ms, one more for each 4 ms under it; nothing inside the dead band. Wide
// arithmetic keeps a frame time near the ends of the 32-bit range defined.
int32_t adjustCount(int32_t count, int32_t frameMs) {
    const int64_t excess = static_cast<int64_t>(frameMs) - TARGET_FRAME_MS;
    if (excess >= -DEAD_BAND_MS && excess <= DEAD_BAND_MS) return count;
    int64_t next = count - excess / COUNT_STEP_DIVISOR;
    if (next < MIN_ACTIVE) next = MIN_ACTIVE;
    if (next > MAX_ACTIVE) next = MAX_ACTIVE;
    return static_cast<int32_t>(next);
}

float camAngleAt(int32_t nowMs) {
    return static_cast<float>(static_cast<double>(nowMs % ORBIT_PERIOD_MS) * ORBIT_FACTOR * g_pi);
}

float camHeightAt(int32_t nowMs) {
    return static_cast<float>(
        std::sin(static_cast<double>(nowMs % BOB_PERIOD_MS) * static_cast<double>(BOB_FACTOR) * g_pi));
}

// driveFrame: everything of an idle turn that needs no toolkit. The count and
// the outline flag are settled before the handler runs, so the handler and
// the next display cover the same sheets.
void driveFrame() {
    const int32_t frameMs = msDiff(g_nowMs, g_prevMs);
    g_activeCount = adjustCount(g_activeCount, frameMs);
    g_outline = g_activeCount == MAX_ACTIVE ? 1 : 0;
    g_camAngle = camAngleAt(g_nowMs);
    g_camHeight = camHeightAt(g_nowMs);
    g_progress = static_cast<float>(static_cast<double>(msDiff(g_nowMs, g_phaseStart)) /
                                    static_cast<double>(msDiff(g_phaseEnd, g_phaseStart)));
    g_phase();
}
