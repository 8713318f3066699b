// Choreography: the endless cycle fall -> align -> hold -> sweep -> cross-fade
// and the motion of each phase. Handlers are called once per idle turn through
// g_phase and read time only through g_nowMs and g_progress.
#pragma once

#include <cstdint>

using PhaseHandler = void (*)();

extern PhaseHandler g_phase;   // the running phase
extern int32_t g_phaseStart;   // ms on the g_nowMs scale when the phase was entered
extern int32_t g_phaseEnd;     // ms after which the running phase ends
extern int32_t g_target;       // common heading of align, hold and sweep
extern float g_progress;       // progress of the running phase, set before each call

extern float g_sway[2];  // sway factors of the current fallUpdate call (even, odd)
extern float g_wind[2];  // wind displacement (x, z) over one whole sweep

// The first fall, started right after the clock start.
void startFirstPhase();

// Places live sheets 0..n-1 on their falling paths for g_progress.
void fallUpdate(int32_t n);
// Moves live sheets 0..n-1 by the wind for g_progress.
void windMove(int32_t n);
// Forms g_wind from the upright orientation at the common heading.
void formWind();

void phaseFall();
void phaseAlign();
void phaseHold();
void phaseSweep();
void phaseCrossfade();
