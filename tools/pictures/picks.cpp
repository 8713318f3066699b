// The choice of the picture frames, shared by the desktop picture program
// and the page's.
#include "picks.h"

#include "app/app.h"
#include "scene/sheets.h"

// Matches the running phase against this table to pick one frame per phase. Callers take
// frameStart before the idle turn, then call pickOf after the display and endFrame last. The
// cursor's stage indexes these rows, so they must keep the phases' running order.
const PhasePick kPicks[PHASES] = {
    {phaseFall, "fall", "phase-1-fall.png", 0.6},
    {phaseAlign, "align", "phase-2-align.png", 0.5},
    {phaseHold, "hold", "phase-3-hold.png", 0.5},
    {phaseSweep, "sweep", "phase-4-sweep.png", 0.5},
    {phaseCrossfade, "cross-fade", "phase-5-cross-fade.png", 0.5},
};

// Rounded to float: 600 of 1000 ms gives about 0.60000002, which still reaches 0.6.
double phaseProgress() {
    return static_cast<float>(static_cast<double>(msDiff(g_nowMs, g_phaseStart)) /
                              static_cast<double>(msDiff(g_phaseEnd, g_phaseStart)));
}

FrameStart frameStart() { return FrameStart{g_phase, phaseProgress()}; }

bool frameEndedPhase(const FrameStart& start) { return g_phase != start.running; }

int pickOf(const PickCursor& cursor, long n, const FrameStart& start) {
    const int stage = cursor.stage;
    const bool onStep = n % PREVIEW_STEP == 0;
    // The bound comes before the indexing because stage reaches 5 after the fifth phase.
    const bool pick = onStep && stage < PHASES && !cursor.taken[stage] && !frameEndedPhase(start) &&
                      start.running == kPicks[stage].handler && start.progress >= kPicks[stage].at;
    return pick ? stage : -1;
}

bool pickFrameComplete() { return g_activeCount == MAX_ACTIVE && g_outline != 0; }

void notePicked(PickCursor& cursor, int pick) { cursor.taken[pick] = true; }

void endFrame(PickCursor& cursor, const FrameStart& start) {
    // Moves on even when the phase gave no picture.
    if (frameEndedPhase(start)) cursor.stage++;
}
