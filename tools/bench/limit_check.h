// What the benchmarks must reach, and the check of a finished run against it.
#pragma once

#include <benchmark/benchmark.h>

#include <iosfwd>
#include <string>
#include <vector>

// One benchmark family (the name it was registered under) and its rule: at
// most `maxMicros` per iteration for the argument `arg` (any argument when
// null; no time limit when 0), and no heap allocation when `allocFree`.
struct LimitRule {
    const char* family;
    const char* arg;
    double maxMicros;
    bool allocFree;
};

extern const LimitRule kLimitRules[];
extern const int LIMIT_RULE_COUNT;

// Whether a run stopped without a measurement, and what it said. Google
// Benchmark 1.8 replaced the run's `error_occurred` and `error_message` by
// `skipped` and `skip_message`; these read whichever members the installed
// library has, chosen by the members themselves, not by a version number.
template <class Run>
bool runSkipped(const Run& run) {
    if constexpr (requires { run.skipped; })
        return run.skipped != decltype(run.skipped){};
    else
        return run.error_occurred;
}

template <class Run>
const std::string& runSkipMessage(const Run& run) {
    if constexpr (requires { run.skip_message; })
        return run.skip_message;
    else
        return run.error_message;
}

// The time limit of one benchmark in microseconds, 0 where none applies.
double limitMicros(const std::string& family, const std::string& arg);

// Checks the measured runs against their rules (the time of a benchmark
// with repetitions on its median; CPU time, or the timed call alone for a
// benchmark that times its calls by hand); writes one line naming the benchmark,
// its figure and its limit for each breach. Returns the number of breaches;
// a run without a rule or with an error counts as one.
int checkRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs, std::ostream& err);

// Hands everything on to the display reporter and keeps the runs for the check.
class LimitReporter : public benchmark::BenchmarkReporter {
public:
    explicit LimitReporter(benchmark::BenchmarkReporter* display) : display_(display) {}
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& report) override;
    void Finalize() override;
    const std::vector<Run>& runs() const { return runs_; }

private:
    benchmark::BenchmarkReporter* display_;
    std::vector<Run> runs_;
};
