// Benchmarks of the system's own code: the scripted scene they run on, the
// copies of it that each timed loop starts from, and the counters they report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_scene.h"

// Sets the counters every benchmark reports: heap allocations per iteration
// and, where one applies, the time limit in microseconds. `arg` is the
// benchmark's argument, or 0 for a benchmark without one.
void reportCounters(benchmark::State& state, const char* family, int64_t arg, uint64_t allocations);

// Registration of the benchmark families.
void registerPhaseBenchmarks();
void registerFrameBenchmarks();
