// The limits of the per-frame work, the end calls and the start-up work, and
// the check that turns a breach into a failing run of the benchmarks.
#include "limit_check.h"

#include <ostream>
#include <set>

// A handler's per-frame work for all 2048 sheets may take half a percent of
// the 31 ms frame; an end call, seconds apart, a millisecond; the start-up
// work five. None of the system's own code allocates. The display is timed
// with the GL driver in it, whose allocations are reported, not judged.
const LimitRule kLimitRules[] = {
    {"phaseFall/frame", "2048", 150.0, true},
    {"phaseAlign/frame", "2048", 150.0, true},
    {"phaseHold/frame", "2048", 150.0, true},
    {"phaseSweep/frame", "2048", 150.0, true},
    {"phaseCrossfade/frame", "2048", 150.0, true},
    {"phaseFall/end", nullptr, 1000.0, true},
    {"phaseAlign/end", nullptr, 1000.0, true},
    {"phaseHold/end", nullptr, 1000.0, true},
    {"phaseSweep/end", nullptr, 1000.0, true},
    {"phaseCrossfade/end", nullptr, 1000.0, true},
    {"startUp/tableAndSeeding", nullptr, 5000.0, true},
    {"driveFrame", nullptr, 0.0, true},
    {"onDisplay", nullptr, 0.0, false},
    {"drawViews", nullptr, 0.0, false},
    {"frameCallbacks", nullptr, 0.0, false},
};
const int LIMIT_RULE_COUNT = sizeof kLimitRules / sizeof kLimitRules[0];

// The rule of a family, or null.
static const LimitRule* ruleFor(const std::string& family) {
    for (int i = 0; i < LIMIT_RULE_COUNT; i++)
        if (family == kLimitRules[i].family) return &kLimitRules[i];
    return nullptr;
}

// Whether a rule's time limit covers this argument.
static bool limitApplies(const LimitRule& rule, const std::string& arg) {
    return rule.maxMicros > 0 && (rule.arg == nullptr || arg == rule.arg);
}

// limitMicros: the same rule the check applies.
double limitMicros(const std::string& family, const std::string& arg) {
    const LimitRule* rule = ruleFor(family);
    return rule != nullptr && limitApplies(*rule, arg) ? rule->maxMicros : 0.0;
}

// Microseconds per unit of a run's time.
static double microsPer(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return 1e-3;
    case benchmark::kMicrosecond: return 1.0;
    case benchmark::kMillisecond: return 1e3;
    case benchmark::kSecond: return 1e6;
    }
    return 1.0;
}

// The figure a time limit is judged on: the thread's CPU time where the
// library timed the whole loop, since another process taking the core
// lengthens the wall-clock time but not the work; the hand-taken time where
// only the call itself was timed, since the CPU time then also holds the
// untimed restore between calls.
static double judgedMicros(const benchmark::BenchmarkReporter::Run& run, const char*& which) {
    const bool manual = run.run_name.time_type == "manual_time";
    which = manual ? "timed call" : "CPU time";
    return (manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) * microsPer(run.time_unit);
}

// What a run is judged on. Times are judged on the median where repetitions
// give one (a busy machine can slow one repetition down), else on each run;
// allocations, which do not vary by chance, on each run, or on the median
// where only aggregates are reported.
struct Judged {
    bool run;     // rule and errors
    bool time;
    bool allocs;
};

// judgedFor: what one run is judged on, given the benchmarks with single runs
// and those with a median.
static Judged judgedFor(const benchmark::BenchmarkReporter::Run& run, const std::set<std::string>& withRuns,
                        const std::set<std::string>& withMedian) {
    const std::string key = run.run_name.str();
    if (run.report_big_o || run.report_rms) return {false, false, false};
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration)
        return {true, withMedian.count(key) == 0, true};
    if (run.aggregate_name != "median") return {false, false, false};
    const bool alone = withRuns.count(key) == 0;
    return {alone, true, alone};
}

// checkRuns: first which benchmarks have single runs and which a median,
// then every run on what it is judged on.
int checkRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs, std::ostream& err) {
    std::set<std::string> withRuns;
    std::set<std::string> withMedian;
    for (const benchmark::BenchmarkReporter::Run& run : runs) {
        if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration) withRuns.insert(run.run_name.str());
        else if (run.aggregate_name == "median") withMedian.insert(run.run_name.str());
    }

    int breaches = 0;
    for (const benchmark::BenchmarkReporter::Run& run : runs) {
        const Judged judged = judgedFor(run, withRuns, withMedian);
        if (!judged.time && !judged.allocs) continue;
        const std::string name = run.benchmark_name();
        const LimitRule* rule = ruleFor(run.run_name.function_name);
        if (rule == nullptr || runSkipped(run)) {
            if (judged.run) {
                if (rule == nullptr) err << name << ": no limit rule for this benchmark\n";
                else err << name << ": did not run: " << runSkipMessage(run) << "\n";
                breaches++;
            }
            continue;
        }
        const char* which = "";
        const double micros = judgedMicros(run, which);
        if (judged.time && limitApplies(*rule, run.run_name.args) && micros > rule->maxMicros) {
            err << name << ": " << micros << " us per iteration (" << which << "), over its limit of "
                << rule->maxMicros << " us\n";
            breaches++;
        }
        if (judged.allocs && rule->allocFree) {
            const auto found = run.counters.find("allocs");
            if (found == run.counters.end()) {
                err << name << ": reports no allocation count\n";
                breaches++;
            } else if (found->second.value > 0) {
                err << name << ": " << found->second.value
                    << " heap allocations per iteration, over its limit of 0\n";
                breaches++;
            }
        }
    }
    return breaches;
}

// The reporter's three calls go on to the display reporter unchanged.
bool LimitReporter::ReportContext(const Context& context) { return display_->ReportContext(context); }

void LimitReporter::ReportRuns(const std::vector<Run>& report) {
    display_->ReportRuns(report);
    runs_.insert(runs_.end(), report.begin(), report.end());
}

void LimitReporter::Finalize() { display_->Finalize(); }
