// Scheduler state of the phase cycle and the start of the first fall.
#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"

PhaseHandler g_phase;
int32_t g_phaseStart;
int32_t g_phaseEnd;
int32_t g_target;
float g_progress;

// startFirstPhase: the first fall lasts 9000..13095 ms from the clock start;
// its draw is the first one after the generator is seeded from the clock.
void startFirstPhase() {
    g_phaseStart = g_nowMs;
    g_phaseEnd = msAdd(g_phaseStart, 9000 + (nextRand() & 0xFFF));
    g_phase = phaseFall;
}
