// The phase handlers: their per-frame work for 128, 512 and 2048 active
// sheets, frame after frame through the phase, and their end calls.
#include <chrono>

#include "bench.h"
#include "support/heap_count.h"

namespace {

using Clock = std::chrono::steady_clock;

// One handler with the names of its two benchmark families, and whether its
// end call writes the pools (the hold's end only schedules the sweep).
struct PhaseBench {
    PhaseHandler handler;
    const char* frameFamily;
    const char* endFamily;
    bool endWritesPools;
};

const PhaseBench kPhaseBenches[] = {
    {phaseFall, "phaseFall/frame", "phaseFall/end", true},
    {phaseAlign, "phaseAlign/frame", "phaseAlign/end", true},
    {phaseHold, "phaseHold/frame", "phaseHold/end", false},
    {phaseSweep, "phaseSweep/frame", "phaseSweep/end", true},
    {phaseCrossfade, "phaseCrossfade/frame", "phaseCrossfade/end", true},
};

// The active counts of the per-frame benchmarks.
const int64_t kActiveCounts[] = {128, 512, 2048};

// Per-frame work: the phase from its entry, one call per 31 ms frame with
// the time and progress the driver would hand it, for range(0) sheets. The
// fall and the cross-fade let sheets re-enter, which moves their snapshot, so
// the pool goes back to the entry state whenever the phase has run out; the
// other handlers compute every frame from the snapshot alone.
void benchFrame(benchmark::State& state, const PhaseBench* bench) {
    const PhaseHandler handler = bench->handler;
    const SceneState& entry = phaseEntry(handler);
    const int32_t count = static_cast<int32_t>(state.range(0));
    const int32_t duration = msDiff(entry.phaseEnd, entry.phaseStart);
    const int32_t frames = duration / BENCH_FRAME_MS;  // the last frame stays before the end
    const bool reenters = handler == phaseFall || handler == phaseCrossfade;

    restoreScene(entry);
    g_activeCount = count;
    int32_t frame = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        if (++frame == frames) {
            frame = 1;
            if (reenters) {
                state.PauseTiming();
                restoreScene(entry);
                g_activeCount = count;
                state.ResumeTiming();
            }
        }
        const int32_t elapsed = frame * BENCH_FRAME_MS;
        g_nowMs = msAdd(entry.phaseStart, elapsed);
        g_progress = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(duration));
        const uint64_t before = heap::allocations();
        handler();
        allocations += heap::allocations() - before;
        if (g_phase != handler) {
            state.SkipWithError("the phase ended inside the per-frame benchmark");
            break;
        }
    }
    reportCounters(state, bench->frameFamily, count, allocations);
}

// End call: the idle turn in which the phase ends, the handler alone timed;
// the state goes back to just before the call between iterations (the
// pools only where the end call writes them, so that a cheap end call is
// not run millions of times behind a copy of both pools).
void benchEnd(benchmark::State& state, const PhaseBench* bench) {
    const PhaseHandler handler = bench->handler;
    const SceneState& ending = phaseEnding(handler);
    restoreScene(ending);
    uint64_t allocations = 0;
    for (auto _ : state) {
        if (bench->endWritesPools)
            restoreScene(ending);
        else
            restoreValues(ending);
        const Clock::time_point t0 = Clock::now();
        const uint64_t before = heap::allocations();
        handler();
        const uint64_t after = heap::allocations();
        const Clock::time_point t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        allocations += after - before;
        if (g_phase == handler) {
            state.SkipWithError("the end call did not end the phase");
            break;
        }
    }
    reportCounters(state, bench->endFamily, 0, allocations);
}

}  // namespace

// registerPhaseBenchmarks: the per-frame families with their counts, then the end calls.
void registerPhaseBenchmarks() {
    for (const PhaseBench& bench : kPhaseBenches) {
        benchmark::internal::Benchmark* frame = benchmark::RegisterBenchmark(bench.frameFamily, benchFrame, &bench);
        for (int64_t count : kActiveCounts) frame->Arg(count);
        frame->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
    for (const PhaseBench& bench : kPhaseBenches)
        benchmark::RegisterBenchmark(bench.endFamily, benchEnd, &bench)->UseManualTime()->Unit(benchmark::kMicrosecond);
}
