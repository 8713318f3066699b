// The scripted scene: the system's start-up and frames on a clock that the
// benchmarks drive themselves, and the prepared copies of it.
#include <memory>

#include "bench_scene.h"
#include "scene/orient.h"

static int32_t s_turn;

// The wall-clock reading `turn` frames after the start.
static WallTime wallAt(int32_t turn) {
    const int64_t ms = static_cast<int64_t>(turn) * BENCH_FRAME_MS;
    return WallTime{static_cast<int32_t>(BENCH_START_SEC + ms / 1000), static_cast<int32_t>(ms % 1000)};
}

// startScene: as start-up does it after the window; g_pi is already set by
// the window's start-up in main. The count goes to full at once, so the
// outline flag and every handler see all 2048 sheets.
void startScene() {
    buildOrientTable();
    seedRand(1);  // the generator's state at process start
    seedSheets();
    g_outline = 0;
    startClock(wallAt(0));
    startFirstPhase();
    g_activeCount = MAX_ACTIVE;
    s_turn = 0;
}

// stepScene: one 31 ms frame, the display's clock sample and the idle turn.
void stepScene() {
    s_turn++;
    sampleClock(wallAt(s_turn));
    driveFrame();
}

// saveScene: both pools and every value the frame touches.
void saveScene(SceneState& out) {
    for (int i = 0; i < SHEET_COUNT; i++) {
        out.sheets[i] = g_sheets[i];
        out.ghosts[i] = g_ghosts[i];
    }
    out.activeCount = g_activeCount;
    out.outline = g_outline;
    out.startSec = g_startSec;
    out.nowMs = g_nowMs;
    out.prevMs = g_prevMs;
    out.phaseStart = g_phaseStart;
    out.phaseEnd = g_phaseEnd;
    out.target = g_target;
    out.progress = g_progress;
    out.camAngle = g_camAngle;
    out.camHeight = g_camHeight;
    out.sway[0] = g_sway[0];
    out.sway[1] = g_sway[1];
    out.wind[0] = g_wind[0];
    out.wind[1] = g_wind[1];
    out.phase = g_phase;
    out.turn = s_turn;
}

// restoreScene: both pools, then the values.
void restoreScene(const SceneState& in) {
    for (int i = 0; i < SHEET_COUNT; i++) {
        g_sheets[i] = in.sheets[i];
        g_ghosts[i] = in.ghosts[i];
    }
    restoreValues(in);
}

// restoreValues: the values alone, the generator re-seeded from the turn.
void restoreValues(const SceneState& in) {
    g_activeCount = in.activeCount;
    g_outline = in.outline;
    g_startSec = in.startSec;
    g_nowMs = in.nowMs;
    g_prevMs = in.prevMs;
    g_phaseStart = in.phaseStart;
    g_phaseEnd = in.phaseEnd;
    g_target = in.target;
    g_progress = in.progress;
    g_camAngle = in.camAngle;
    g_camHeight = in.camHeight;
    g_sway[0] = in.sway[0];
    g_sway[1] = in.sway[1];
    g_wind[0] = in.wind[0];
    g_wind[1] = in.wind[1];
    g_phase = in.phase;
    s_turn = in.turn;
    seedRand(static_cast<uint32_t>(in.turn));
}

// Index of a handler in the cycle order, for the caches below.
static int phaseIndex(PhaseHandler handler) {
    const PhaseHandler order[] = {phaseFall, phaseAlign, phaseHold, phaseSweep, phaseCrossfade};
    for (int i = 0; i < 5; i++)
        if (order[i] == handler) return i;
    return -1;
}

// Runs the scene from start-up until `handler` has been entered; the fall
// is waited for twice, so its entry follows a cross-fade, not the start.
static void runToEntry(PhaseHandler handler) {
    startScene();
    int entries = handler == phaseFall ? 1 : 0;
    const int wanted = handler == phaseFall ? 2 : 1;
    while (entries < wanted) {
        const PhaseHandler before = g_phase;
        stepScene();
        if (g_phase != before && g_phase == handler) entries++;
    }
}

// Stands in for the handler when the driver's own values are wanted alone.
static void phaseNothing() {}

// phaseEntry: prepared once per handler, then kept.
const SceneState& phaseEntry(PhaseHandler handler) {
    static std::unique_ptr<SceneState> cache[5];
    std::unique_ptr<SceneState>& slot = cache[phaseIndex(handler)];
    if (!slot) {
        slot = std::make_unique<SceneState>();
        runToEntry(handler);
        saveScene(*slot);
    }
    return *slot;
}

// phaseEnding: from the entry, frames until the next one passes the end,
// then that frame's clock sample and the driver's values without the handler.
const SceneState& phaseEnding(PhaseHandler handler) {
    static std::unique_ptr<SceneState> cache[5];
    std::unique_ptr<SceneState>& slot = cache[phaseIndex(handler)];
    if (!slot) {
        slot = std::make_unique<SceneState>();
        runToEntry(handler);
        while (!msLater(msAdd(g_nowMs, BENCH_FRAME_MS), g_phaseEnd)) stepScene();
        s_turn++;
        sampleClock(wallAt(s_turn));
        g_phase = phaseNothing;
        driveFrame();
        g_phase = handler;
        saveScene(*slot);
    }
    return *slot;
}
