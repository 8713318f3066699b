// One frame of the program's own work as the toolkit runs it, timed: shared by
// the desktop benchmark frameCallbacks (frame.cpp) and the Windows frame bench
// run under Wine (win_frame.cpp), so that both time the same calls on the same
// kind of clock.
#pragma once

// The two figures of one frame, in seconds: own, the idle and display
// callbacks; whole, those and the GL's finishing of the frame.
struct FrameTimes {
    double own;
    double whole;
};

// The running fall, taken onto the real clock with the whole fall ahead, so
// that the frames timed after it are the ones it draws.
void startFallOnRealClock();
// One frame at full count: the idle callback, then the display callback, on
// the steady clock; then glFinish outside the own figure.
FrameTimes timeFrame();
