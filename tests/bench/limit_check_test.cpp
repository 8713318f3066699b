// The limits check of the benchmarks: which measured runs breach which limit,
// and that the message names the benchmark, its figure and its limit.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "limit_check.h"

namespace {

using Run = benchmark::BenchmarkReporter::Run;

// A single run of 1000 iterations that took `micros` each, wall clock and
// CPU alike, in the given reporting unit; `allocs` < 0 leaves the allocation
// counter out.
Run makeRun(const char* family, const char* args, double micros, double allocs,
            benchmark::TimeUnit unit = benchmark::kMicrosecond) {
    Run run;
    run.run_name.function_name = family;
    run.run_name.args = args;
    run.run_name.time_type = "real_time";
    run.iterations = 1000;
    run.time_unit = unit;
    run.real_accumulated_time = micros * 1e-6 * 1000;  // seconds over all iterations
    run.cpu_accumulated_time = run.real_accumulated_time;
    if (allocs >= 0) run.counters["allocs"] = benchmark::Counter(allocs);
    return run;
}

// The same with wall-clock and CPU time apart, timed by the library or, when
// `manual`, call by call by the benchmark itself.
Run makeSplitRun(const char* family, const char* args, double wallMicros, double cpuMicros, bool manual) {
    Run run = makeRun(family, args, wallMicros, 0);
    run.run_name.time_type = manual ? "manual_time" : "real_time";
    run.cpu_accumulated_time = cpuMicros * 1e-6 * 1000;
    return run;
}

Run makeAggregate(Run run, const char* aggregate) {
    run.run_type = Run::RT_Aggregate;
    run.aggregate_name = aggregate;
    return run;
}

// Keeps the runs the library reports, and nothing else.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& report) override { runs.insert(runs.end(), report.begin(), report.end()); }
    std::vector<Run> runs;
};

void endsWithAnError(benchmark::State& state) {
    state.SkipWithError("the end call did not end the phase");
    for (auto _ : state) {
    }
}

// A run that stopped with an error, made by the installed library itself, so
// that the check reads it as that library's version reports it.
Run skippedRun() {
    static const Run made = [] {
        benchmark::RegisterBenchmark("phaseAlign/end", endsWithAnError)->Iterations(1);
        Collector collector;
        benchmark::RunSpecifiedBenchmarks(&collector);
        benchmark::ClearRegisteredBenchmarks();
        EXPECT_EQ(collector.runs.size(), 1u);
        return collector.runs.empty() ? Run() : collector.runs.front();
    }();
    return made;
}

struct Case {
    const char* what;
    std::vector<Run> runs;
    int breaches;
    std::vector<std::string> mentions;  // in the message, when it breaches
};

// The limits of the issue: 150 us for a handler's per-frame work at 2048
// sheets, 1 ms for an end call, 5 ms for the start-up work, no allocation.
std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"per-frame work just under its limit", {makeRun("phaseFall/frame", "2048", 149.9, 0)}, 0, {}});
    c.push_back({"per-frame work over its limit",
                 {makeRun("phaseCrossfade/frame", "2048", 151, 0)},
                 1,
                 {"phaseCrossfade/frame/2048", "151", "150"}});
    c.push_back({"the limit is for 2048 sheets", {makeRun("phaseSweep/frame", "512", 400, 0)}, 0, {}});
    c.push_back({"an end call over a millisecond, reported in ms",
                 {makeRun("phaseSweep/end", "", 1001, 0, benchmark::kMillisecond)},
                 1,
                 {"phaseSweep/end", "1001", "1000"}});
    c.push_back({"an end call under a millisecond, reported in ns",
                 {makeRun("phaseAlign/end", "", 999, 0, benchmark::kNanosecond)}, 0, {}});
    c.push_back({"start-up over 5 ms", {makeRun("startUp/tableAndSeeding", "", 5200, 0)}, 1, {"startUp", "5200", "5000"}});
    c.push_back({"start-up under 5 ms", {makeRun("startUp/tableAndSeeding", "", 4800, 0)}, 0, {}});
    c.push_back({"one allocation in a thousand iterations",
                 {makeRun("phaseHold/frame", "128", 0.01, 0.001)},
                 1,
                 {"phaseHold/frame/128", "0.001", "allocation"}});
    c.push_back({"the idle turn may not allocate", {makeRun("driveFrame", "2048", 30, 2)}, 1, {"driveFrame", "2"}});
    c.push_back({"the display's allocations are the driver's", {makeRun("onDisplay", "2048", 2000, 2000)}, 0, {}});
    c.push_back({"both limits at once", {makeRun("phaseFall/frame", "2048", 300, 1)}, 2, {"300", "150", "1"}});
    c.push_back({"no allocation counter", {makeRun("phaseFall/end", "", 10, -1)}, 1, {"phaseFall/end", "allocation count"}});
    c.push_back({"a benchmark without a rule", {makeRun("phaseWander/frame", "2048", 1, 0)}, 1, {"phaseWander", "no limit rule"}});

    c.push_back({"a run that stopped with an error", {skippedRun()}, 1, {"phaseAlign/end", "did not end the phase"}});

    // Wall clock against CPU time: another process on the core lengthens
    // the one, not the other; a hand-timed call leaves the restore out of
    // its time, not out of the CPU time.
    c.push_back({"a loop slowed by another process", {makeSplitRun("phaseSweep/frame", "2048", 400, 100, false)}, 0, {}});
    c.push_back({"a loop whose own work is over",
                 {makeSplitRun("phaseSweep/frame", "2048", 160, 155, false)},
                 1,
                 {"phaseSweep/frame/2048", "155", "CPU time", "150"}});
    c.push_back({"a timed call under its limit beside a slow restore",
                 {makeSplitRun("phaseSweep/end", "", 100, 5000, true)}, 0, {}});
    c.push_back({"a timed call over its limit",
                 {makeSplitRun("phaseSweep/end", "", 1200, 1300, true)},
                 1,
                 {"phaseSweep/end/manual_time", "1200", "timed call", "1000"}});

    // Repetitions: the time on the median, so one slow repetition passes;
    // the standard deviation is no time per iteration at all.
    const Run slow = makeRun("phaseFall/frame", "2048", 400, 0);
    const Run quick = makeRun("phaseFall/frame", "2048", 20, 0);
    c.push_back({"one slow repetition of three",
                 {quick, slow, quick, makeAggregate(makeRun("phaseFall/frame", "2048", 146.7, 0), "mean"),
                  makeAggregate(quick, "median"), makeAggregate(makeRun("phaseFall/frame", "2048", 219, 0), "stddev")},
                 0,
                 {}});
    c.push_back({"a slow median",
                 {slow, slow, quick, makeAggregate(slow, "median")},
                 1,
                 {"phaseFall/frame/2048", "median", "400", "150"}});
    c.push_back({"allocations in one repetition", {quick, makeRun("phaseFall/frame", "2048", 20, 1), quick,
                                                   makeAggregate(quick, "median")}, 1, {"allocation"}});
    c.push_back({"only the aggregates reported, median over",
                 {makeAggregate(makeRun("phaseSweep/end", "", 1500, 0), "mean"),
                  makeAggregate(makeRun("phaseSweep/end", "", 1500, 0), "median")},
                 1,
                 {"phaseSweep/end", "1500", "1000"}});
    return c;
}

TEST(LimitCheck, BreachesAreFoundAndNamed) {
    for (const Case& c : cases()) {
        std::ostringstream err;
        const int breaches = checkRuns(c.runs, err);
        EXPECT_EQ(breaches, c.breaches) << c.what << "; the check wrote:\n" << err.str();
        for (const std::string& word : c.mentions)
            EXPECT_NE(err.str().find(word), std::string::npos)
                << c.what << ": the message does not mention \"" << word << "\":\n" << err.str();
        if (c.breaches == 0) {
            EXPECT_EQ(err.str(), "") << c.what;
        }
    }
}

// The limit each benchmark reports beside its figures is the one it is
// checked against.
TEST(LimitCheck, ReportedLimitsAreTheCheckedOnes) {
    EXPECT_EQ(limitMicros("phaseFall/frame", "2048"), 150.0);
    EXPECT_EQ(limitMicros("phaseFall/frame", "128"), 0.0);
    EXPECT_EQ(limitMicros("phaseCrossfade/end", ""), 1000.0);
    EXPECT_EQ(limitMicros("startUp/tableAndSeeding", ""), 5000.0);
    EXPECT_EQ(limitMicros("onDisplay", "2048"), 0.0);
    EXPECT_EQ(limitMicros("phaseWander/frame", "2048"), 0.0);
}

}  // namespace
