// The timed frame of frame_work.h.
#include "frame_work.h"

#include <GL/gl.h>

#include <chrono>

#include "bench_scene.h"
#include "render/render.h"

// The fall's length as the benchmark gives it: no run comes near its end.
static constexpr int32_t FALL_MS = 21000;

void startFallOnRealClock() {
    restoreScene(phaseEntry(phaseFall));
    startClock(readWallTime());
    g_phaseStart = g_nowMs;
    g_phaseEnd = g_nowMs + FALL_MS;
}

// timeFrame: a frame that another process slowed past the dead band would
// lower the count, so it is put back to full before the frame.
FrameTimes timeFrame() {
    using Clock = std::chrono::steady_clock;
    g_activeCount = MAX_ACTIVE;
    const Clock::time_point t0 = Clock::now();
    onIdle();
    onDisplay();
    const Clock::time_point t1 = Clock::now();
    glFinish();
    const Clock::time_point t2 = Clock::now();
    return FrameTimes{std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t0).count()};
}
