// The start-up work, one idle turn of the driver at full count, one display
// of 2048 outlined sheets in the real window against real GL, and a whole
// frame of the program's own callbacks.
#include <GL/gl.h>

#include "bench.h"
#include "frame_work.h"
#include "render/render.h"
#include "scene/orient.h"
#include "support/heap_count.h"

namespace {

// Start-up work: the orientation table and the seeding of all sheets from
// the generator's initial state, as start-up does them before the clock.
void benchStartUp(benchmark::State& state) {
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = heap::allocations();
        buildOrientTable();
        seedRand(1);
        seedSheets();
        allocations += heap::allocations() - before;
        benchmark::DoNotOptimize(g_sheets);
    }
    reportCounters(state, "startUp/tableAndSeeding", 0, allocations);
}

// Idle turns at full count on 31 ms frames from start-up on, so the loop
// runs through the whole cycle, phase ends included as often as they come.
// Each iteration is the display's clock sample and the driver's turn.
void benchIdleTurn(benchmark::State& state) {
    startScene();
    g_activeCount = static_cast<int32_t>(state.range(0));
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = heap::allocations();
        stepScene();
        allocations += heap::allocations() - before;
    }
    reportCounters(state, "driveFrame", state.range(0), allocations);
}

// One display of the falling cloud half-way through a fall, all sheets
// with outlines, finished by the GL before the clock stops.
void benchDisplay(benchmark::State& state) {
    restoreScene(phaseEntry(phaseFall));
    while (g_progress < 0.5f) stepScene();
    g_activeCount = static_cast<int32_t>(state.range(0));
    g_outline = g_activeCount == MAX_ACTIVE ? 1 : 0;
    if (g_outline == 0) state.SkipWithError("the outline pass is drawn at full count only");
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = heap::allocations();
        onDisplay();
        glFinish();
        allocations += heap::allocations() - before;
    }
    reportCounters(state, "onDisplay", state.range(0), allocations);
}

// One frame of the screen savers at full count with outlines, drawn whole
// into each of N views side by side across the window (N monitors under one
// window), against the one view of the whole window: the work of several
// monitors, the GL's included, since the frame is finished before the clock
// stops. The count is 2048, the outline pass on, in every view.
void benchViews(benchmark::State& state) {
    restoreScene(phaseEntry(phaseFall));
    while (g_progress < 0.5f) stepScene();
    g_activeCount = MAX_ACTIVE;
    g_outline = 1;
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t w = g_winW, h = g_winH;
    Rect views[MAX_VIEWS];
    for (int32_t i = 0; i < n; i++) views[i] = Rect{w * i / n, 0, w * (i + 1) / n - w * i / n, h};
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = heap::allocations();
        drawViews(views, n, w, h, 0);
        glFinish();
        allocations += heap::allocations() - before;
    }
    setExtents(w, h);
    reportCounters(state, "drawViews", state.range(0), allocations);
}

// The program's own work in one frame, as the toolkit runs it: the idle
// callback, then the display callback, each whole (the clock sample, the
// driver, the handler, the renderer's GL calls and the swap), on the real
// clock; the GL finishes the frame outside the timed part. The running fall
// is taken onto the real clock, so the frames it measures are the ones it
// times; a frame that another process slowed past the dead band would lower
// the count, so it is put back to full before every frame.
// Counters: own_us, the callbacks; frame_us, the callbacks and the GL's
// finishing of the frame, a whole frame of the program on this GL. The frame
// itself is frame_work.cpp's, which the Windows frame bench times too.
void benchFrameCallbacks(benchmark::State& state) {
    startFallOnRealClock();
    double own = 0.0, whole = 0.0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = heap::allocations();
        const FrameTimes t = timeFrame();
        allocations += heap::allocations() - before;
        state.SetIterationTime(t.own);
        own += t.own;
        whole += t.whole;
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["own_us"] = own * 1e6 / n;
        state.counters["frame_us"] = whole * 1e6 / n;
    }
    reportCounters(state, "frameCallbacks", state.range(0), allocations);
}

}  // namespace

// registerFrameBenchmarks: start-up, the idle turn, the display, the
// savers' frame in one view and in two, and a whole frame's callbacks, all at
// full count.
void registerFrameBenchmarks() {
    benchmark::RegisterBenchmark("startUp/tableAndSeeding", benchStartUp)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("driveFrame", benchIdleTurn)->Arg(MAX_ACTIVE)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("onDisplay", benchDisplay)->Arg(MAX_ACTIVE)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("drawViews", benchViews)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frameCallbacks", benchFrameCallbacks)
        ->Arg(MAX_ACTIVE)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}
