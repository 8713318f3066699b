// The start-up work, one idle turn of the driver at full count, and one
// display of 2048 outlined sheets in the real window against real GL.
#include <GL/gl.h>

#include "bench.h"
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

}  // namespace

// registerFrameBenchmarks: start-up, the idle turn and the display, all at full count.
void registerFrameBenchmarks() {
    benchmark::RegisterBenchmark("startUp/tableAndSeeding", benchStartUp)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("driveFrame", benchIdleTurn)->Arg(MAX_ACTIVE)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("onDisplay", benchDisplay)->Arg(MAX_ACTIVE)->UseRealTime()->Unit(benchmark::kMicrosecond);
}
