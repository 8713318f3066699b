// The program in its real window and toolkit loop with a hostile wall clock.
// It links the system's code with a readWallTime of its own: the real time,
// run SPEED times faster so that whole cycles pass in seconds, plus an offset
// that the scenario moves. Every clock sample opens a display, right after an
// idle turn, so readWallTime is also where the state that turn left is
// checked. A broken check ends the process with status 1 and a message on
// stderr; once the scenario is through, "ready" goes to stdout and the
// program runs on until a key ends it (q: 113).
//   CLOCK_STEPS  set back by an hour while the first fall runs, then put
//                forward by a day while the sweep runs: each time the phase
//                goes on where it was; and on to the fall
//   CLOCK_WRAP   the millisecond scale starts 2147480 s after its origin, so
//                g_nowMs crosses INT32_MAX early in the first fall; one whole
//                cycle with every phase's duration in range
#include <GL/glut.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"
#include "support/cycle.h"

namespace {

using cycle::durationRange;
using cycle::inViewShare;
using cycle::phaseName;
using cycle::successor;

constexpr int64_t SPEED = 4;
// Real time within which the whole scenario must be through.
constexpr int64_t SCENARIO_LIMIT_MS = 90 * 1000;

int64_t realMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct State {
    bool started;
    int64_t realStart;   // real ms at the first reading
    int64_t offset;      // added to the sped-up real time
    int64_t lastReal;    // real ms of the previous reading
    int samples;
    PhaseHandler phase;  // the running phase at the previous sample
    int transitions;
    bool firstFall;
    bool ready;
    // CLOCK_STEPS
    int step;            // 0 before the step back, 1 after it, 2 after the forward step, 3 done
    int32_t leftBefore;  // ms the first fall had left at the step back
    int32_t nowAtBack;   // g_nowMs of the turn that saw the step back
    int32_t startSeen;   // the running phase's start at the previous sample
    int32_t paused;      // ms the fall was moved on by pauses after the step back
    int32_t sweepLeft;   // ms the sweep had left at the forward step
    int32_t nowAtForward;
    float progressBefore;
    int watched;         // sheets drawn before the step back
    // CLOCK_WRAP
    bool nearTop;        // g_nowMs was seen within 10 s below INT32_MAX
    bool crossed;        // ... and then below zero
} s;

[[noreturn]] void fail(const char* what, double a = 0, double b = 0) {
    std::fprintf(stderr, "clock_window: %s (%g, %g) at sample %d, g_nowMs %d, phase start %d, end %d, count %d\n", what,
                 a, b, s.samples, g_nowMs, g_phaseStart, g_phaseEnd, g_activeCount);
    std::exit(1);
}

void checkFinite() {
    for (const Sheet* pool : {g_sheets, g_ghosts}) {
        for (int i = 0; i < SHEET_COUNT; i++) {
            const Sheet& sh = pool[i];
            if (!std::isfinite(sh.pos.x) || !std::isfinite(sh.pos.y) || !std::isfinite(sh.pos.z) ||
                !std::isfinite(sh.base.x) || !std::isfinite(sh.base.y) || !std::isfinite(sh.base.z))
                fail("a position is not finite", i);
            if (sh.pitch < 0 || sh.pitch > 127 || sh.yaw < 0 || sh.yaw > 127) fail("an index out of range", i);
        }
    }
}

// What every turn must have left: the count within its limits, the outline
// flag with it, the cycle in order with every duration in range, and a
// running phase whose progress is not below 0.
void checkTurn() {
    if (g_activeCount < MIN_ACTIVE || g_activeCount > MAX_ACTIVE) fail("count out of range", g_activeCount);
    if (g_outline != (g_activeCount == MAX_ACTIVE ? 1 : 0)) fail("outline flag", g_outline);
    if (g_phase != s.phase) {
        if (g_phase != successor(s.phase)) fail("phase out of order");
        int32_t lo = 0, hi = 0;
        durationRange(g_phase, false, lo, hi);
        const int32_t d = msDiff(g_phaseEnd, g_phaseStart);
        if (d < lo || d > hi) fail("duration out of range", d);
        if (g_phaseStart != g_nowMs) fail("phase not started at the turn's time");
        std::fprintf(stderr, "clock_window: %s -> %s at g_nowMs %d, for %d ms\n", phaseName(s.phase), phaseName(g_phase),
                     g_nowMs, d);
        checkFinite();
        s.phase = g_phase;
        s.transitions++;
        s.firstFall = false;
    } else if (msDiff(g_nowMs, g_phaseStart) < 0) {
        fail("the running phase lies in the future", msDiff(g_nowMs, g_phaseStart));
    } else if (msLater(g_nowMs, g_phaseEnd)) {
        fail("the phase went on past its end");
    }
}

#if defined(CLOCK_STEPS)
// The steps and limits of the stepped-clock scenario; the wrap scenario has none.
constexpr int64_t HOUR_MS = 3600LL * 1000;
constexpr int64_t DAY_MS = 24 * HOUR_MS;
// Real time that the one turn after the forward step may take.
constexpr int64_t STEP_TURN_LIMIT_MS = 5000;
// Share of the watched sheets that must stay in the box seen by the camera.
constexpr double IN_VIEW_SHARE = 0.9;

void scenario(int64_t real) {
    const int32_t elapsed = msDiff(g_nowMs, g_phaseStart);
    switch (s.step) {
        case 0:  // two seconds into the first fall: back by an hour
            if (g_phase == &phaseFall && s.firstFall && elapsed >= 2000) {
                s.leftBefore = msDiff(g_phaseEnd, g_nowMs);
                s.progressBefore = g_progress;
                s.watched = g_activeCount;
                s.offset -= HOUR_MS;
                s.step = 1;
                s.nowAtBack = 0;
            }
            break;
        case 1:
            if (s.nowAtBack == 0) {
                // The turn that saw the step: count at its limit, the fall
                // where it was.
                s.nowAtBack = g_nowMs == 0 ? 1 : g_nowMs;
                if (g_activeCount != MAX_ACTIVE) fail("count after the step back", g_activeCount);
                if (g_phase != &phaseFall) fail("the step back ended the fall");
                if (std::fabs(g_progress - s.progressBefore) > 0.05f) fail("progress jumped", g_progress, s.progressBefore);
            }
            // A machine that stalls for a quarter of a second pauses the
            // sped-up clock for a second: the fall is moved on by that.
            if (g_phase == &phaseFall && msLater(g_phaseStart, s.startSeen)) s.paused += msDiff(g_phaseStart, s.startSeen);
            if (g_phase == &phaseFall && inViewShare(s.watched) < IN_VIEW_SHARE)
                fail("sheets left the box after the step back", inViewShare(s.watched));
            if (g_phase == &phaseAlign) {
                const int32_t took = msDiff(g_nowMs, s.nowAtBack) - s.paused;
                if (took > s.leftBefore + 1000) fail("the fall ran on long after the step back", took, s.leftBefore);
                s.step = 2;
            }
            break;
        case 2:  // a second into the sweep: forward by a day
            if (g_phase == &phaseSweep && elapsed >= 1000) {
                s.sweepLeft = msDiff(g_phaseEnd, g_nowMs);
                s.progressBefore = g_progress;
                s.offset += DAY_MS;
                s.lastReal = real;
                s.step = 3;
            }
            break;
        case 3: {
            // The turn that saw the step: count at its lower limit, the sweep
            // where it was.
            const int64_t took = real - s.lastReal;
            if (g_phase != &phaseSweep) fail("the forward step ended the sweep");
            if (g_activeCount != MIN_ACTIVE) fail("count after the forward step", g_activeCount);
            if (std::fabs(g_progress - s.progressBefore) > 0.05f) fail("progress jumped", g_progress, s.progressBefore);
            if (took > STEP_TURN_LIMIT_MS) fail("the turn after the forward step took long (ms)", took);
            checkFinite();
            std::fprintf(stderr, "clock_window: the turn after the forward step took %lld ms\n",
                         static_cast<long long>(took));
            s.nowAtForward = g_nowMs;
            s.paused = 0;
            s.step = 4;
            break;
        }
        case 4:  // the sweep runs out the time it had left, then on into the fall
            if (g_phase == &phaseSweep && msLater(g_phaseStart, s.startSeen)) s.paused += msDiff(g_phaseStart, s.startSeen);
            if (g_phase == &phaseCrossfade && s.nowAtForward != 0) {
                const int32_t took = msDiff(g_nowMs, s.nowAtForward) - s.paused;
                if (took > s.sweepLeft + 1000) fail("the sweep ran on long after the forward step", took, s.sweepLeft);
                s.nowAtForward = 0;
            }
            if (g_phase == &phaseFall) s.ready = true;
            break;
    }
}
#elif defined(CLOCK_WRAP)
void scenario(int64_t) {
    if (g_nowMs > INT32_MAX - 10000) s.nearTop = true;
    if (s.nearTop && g_nowMs < 0) s.crossed = true;
    if (s.transitions == 5) {
        if (!s.crossed) fail("g_nowMs never crossed INT32_MAX");
        s.ready = true;
    }
}
#endif

}  // namespace

WallTime readWallTime() {
    const int64_t real = realMs();
    if (!s.started) {
        s.started = true;
        s.realStart = real;
        s.lastReal = real;
        s.phase = &phaseFall;
        s.firstFall = true;
    } else if (!s.ready) {
        s.samples++;
        if (real - s.realStart > SCENARIO_LIMIT_MS) fail("the scenario did not finish in time");
        if (s.samples > 1) {
            checkTurn();
            scenario(real);
            s.startSeen = g_phaseStart;
            if (s.ready) {
                std::printf("ready after %d samples, %lld ms\n", s.samples,
                            static_cast<long long>(real - s.realStart));
                std::fflush(stdout);
            }
        }
        s.lastReal = s.step == 3 ? s.lastReal : real;
    }
    const int64_t t = s.realStart + (real - s.realStart) * SPEED + s.offset;
    WallTime w;
    w.sec = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t / 1000)));
    w.ms = static_cast<int32_t>(t % 1000);
    return w;
}

int main(int argc, char** argv) {
    startUp(&argc, argv);
#if defined(CLOCK_WRAP)
    // As if the clock had been started 2147480 s ago and the first fall had
    // just begun: every time on the millisecond scale moves by the same whole
    // number of seconds, so g_nowMs reaches INT32_MAX about 3 s into the run.
    const int32_t secs = (INT32_MAX - 3000) / 1000;
    const int32_t ms = secs * 1000;
    g_startSec = static_cast<int32_t>(static_cast<uint32_t>(g_startSec) - static_cast<uint32_t>(secs));
    g_nowMs = msAdd(g_nowMs, ms);
    g_prevMs = msAdd(g_prevMs, ms);
    g_phaseStart = msAdd(g_phaseStart, ms);
    g_phaseEnd = msAdd(g_phaseEnd, ms);
#endif
    glutMainLoop();
    return 0;
}
