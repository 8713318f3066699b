// The counters every benchmark reports, beside the limits they are held to.
#include <string>

#include "bench.h"
#include "limit_check.h"

// reportCounters: allocations as a per-iteration average, the limit as is.
void reportCounters(benchmark::State& state, const char* family, int64_t arg, uint64_t allocations) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    const double limit = limitMicros(family, arg > 0 ? std::to_string(arg) : std::string());
    if (limit > 0) state.counters["limit_us"] = limit;
}
