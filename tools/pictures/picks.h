// Which frames become the pictures: the first frame, and one frame well
// inside each of the five phases of the first cycle. The desktop picture
// program and the page's picture program choose them by these same rules,
// so that both draw the same frames.
#pragma once

#include "choreo/phases.h"

// The phases of one cycle in order, with the progress at which each one's
// picture is taken: well inside, away from both ends (the first fall's a
// little later, far from the climb of the count at its start). The picture
// is the first frame on the preview's step at or past that progress.
struct PhasePick {
    PhaseHandler handler;
    const char* label;
    const char* file;
    double at;
};
inline constexpr int PHASES = 5;
extern const PhasePick kPicks[PHASES];

// The preview shows every PREVIEW_STEP-th frame (100 ms of the animation);
// phase pictures are taken only from frames on that step.
inline constexpr int PREVIEW_STEP = 10;

// Progress of the running phase exactly as the frame driver forms it.
double phaseProgress();

// Where the frame loop is as far as the picks go: how many phases it has
// seen end since the start (0 the first fall, 5 the second) and which
// phases' pictures it has taken.
struct PickCursor {
    int stage = 0;
    bool taken[PHASES] = {};
};

// A frame as it stood before its idle turn: the running phase and its progress.
struct FrameStart {
    PhaseHandler running;
    double progress;
};
FrameStart frameStart();

// After frame n's display: true when the phase the frame began in has ended.
bool frameEndedPhase(const FrameStart& start);

// After frame n's display: the index of the phase whose picture this frame
// is, or -1. The frame counts only while its phase ran to the end of it.
int pickOf(const PickCursor& cursor, long n, const FrameStart& start);

// Every phase frame must show the full cloud with its outlines: 10 ms
// frames bring the count to its top within the first fall.
bool pickFrameComplete();

// The bookkeeping after a frame: its pick taken, the stage moved on when
// its phase ended.
void notePicked(PickCursor& cursor, int pick);
void endFrame(PickCursor& cursor, const FrameStart& start);
