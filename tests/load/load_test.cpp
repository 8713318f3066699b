// The load control on a real window. The program starts exactly as main starts
// it and runs in the real toolkit's main loop on the real wall clock; a display
// callback of this program calls the real onDisplay and then notes, for every
// frame, the count it drew, the outline flag and the frame time just measured.
// Each case is its own process, because the toolkit starts once per process.
//
//   load_tests light                  default window, nothing added
//   load_tests heavy                  20 us of busy work per drawn sheet
//   load_tests stall                  one display holds still for 3 s
//   load_tests --record FILE --seconds S [--cost-us C]
//                                     writes S seconds of frames to FILE
//
// A case prints its figures and exits with 0 when every check holds, 1 when
// one fails.
#include <GL/freeglut.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/app.h"
#include "render/render.h"
#include "scene/sheets.h"
#include "support/leak_check.h"

namespace {

// The load control's constants as the design of the frame driver states them,
// written out here so that the checks do not lean on the code under test.
constexpr int64_t RULE_TARGET_MS = 31;
constexpr int64_t RULE_BAND_MS = 4;
constexpr int64_t RULE_DIVISOR = 4;
constexpr int64_t RULE_MIN = 128;
constexpr int64_t RULE_MAX = 2048;
constexpr int32_t START_COUNT = 512;

// The heap in use is taken after every display, and each change from one
// display to the next is of one of two kinds. A step is a change of at least
// HEAP_STEP_MIN bytes: a block of the GL driver's comes or goes. llvmpipe frees
// and makes again blocks of 8 KiB, 64 KiB and 512 KiB within a frame, so one
// display catches some of them alive and the next does not. On Debian testing
// it also makes a block of 1 MiB about every 400 frames and frees the one made
// before the last as it does: one is alive from the start, two from frame 400
// or so on, a step up of 1,056,768 bytes that comes once: after the warm-up in
// the heavy case, just before or after it in the others. The smallest step
// measured is 7264 bytes. Any smaller change is the creep of a quiet frame:
// without a leak it is 0, or 16 or 32 here and there, or up to 1904 in one
// window of some runs. A leak of a block a frame creeps in every frame: a
// 64-byte block by 80 bytes of glibc's count (64 of AddressSanitizer's), an
// empty display list by 16 to 96; in a frame that steps, the creep is lost in
// the step. So the heap is judged twice after the warm-up. The creep of a
// window of HEAP_WINDOW frames is that of its quiet frames, scaled to
// HEAP_WINDOW frames (at the top count as few as one frame in eight is quiet; a
// window with fewer than HEAP_QUIET_MIN is left out, and at least
// HEAP_WINDOWS_MIN must count). The median window's creep is at most
// HEAP_GROWTH_LIMIT bytes, 10 bytes a frame, where the 64-byte block creeps
// 6400 to 8000 bytes a window and the display list 2400 to 3300 (up to 6400 in
// a window), and the steps leave it alone however they fall. And the heap kept,
// the least over a window, rises from the warm-up's last window to the run's
// last by at most HEAP_POOL_LIMIT: the driver's pool stops, on testing at
// 983,072 to 1,056,768 bytes in the heavy case (forty runs) and at 1,255,376 at
// most in the others (the stall case keeps three blocks of 64 KiB more), where
// a block of HEAP_STEP_MIN or more kept every frame, all steps, passes 2.8 MB
// by the run's end. The warm-up ends HEAP_WARM_AFTER_TOP frames after the count
// first reached its top with the outline pass, or at frame HEAP_WARM_FRAMES
// where that is later or the count never gets there; a run goes on for at least
// HEAP_AFTER_WARM frames past it, seven windows.
constexpr size_t HEAP_WARM_FRAMES = 300;
constexpr size_t HEAP_WARM_AFTER_TOP = 200;
constexpr size_t HEAP_WINDOW = 100;
constexpr size_t HEAP_AFTER_WARM = 700;
constexpr long long HEAP_STEP_MIN = 4096;
constexpr size_t HEAP_QUIET_MIN = 10;
constexpr size_t HEAP_WINDOWS_MIN = 4;
constexpr long long HEAP_GROWTH_LIMIT = 1000;
constexpr long long HEAP_POOL_LIMIT = 2 * 1024 * 1024;

// A build for another processor runs under an emulator, many times slower
// than this machine runs its own programs. There the bounds that are speeds
// (how soon the count reaches its top, what share of frames keep the outline,
// the frame times the heavy case settles to, how soon the count climbs back
// after the stall) are printed but left out of the verdict: whether an
// emulated frame fits in 31 ms says nothing of the program. The rule's every
// turn, the start count, the outline at exactly the top, the stall's measured
// frame and fall, and the heap stay checks.
#ifndef VARNET_EMULATED
#define VARNET_EMULATED 0
#endif
constexpr bool EMULATED = VARNET_EMULATED != 0;

// Every run ends after this long, whatever it is waiting for; under
// emulation it is given the time to record the frames the heap check needs.
constexpr int32_t RUN_LIMIT_MS = EMULATED ? 150000 : 45000;

struct Frame {
    int32_t count;      // sheets drawn by this display
    int32_t outline;    // outline flag this display drew with
    int32_t frameMs;    // g_nowMs - g_prevMs right after this display's clock sample
    int32_t sinceMs;    // g_nowMs since the clock start
    int32_t idleTurns;  // idle turns between the previous display and this one
    size_t heap;        // heap in use right after this display
};

enum class Mode { light, heavy, stall, record };

struct Run {
    Mode mode = Mode::light;
    int32_t costUs = 0;        // busy work per drawn sheet, microseconds
    int32_t recordMs = 0;      // recording mode: how long to record
    std::string recordPath;
    std::string name;          // the case, as named on the command line
    int32_t startMs = 0;       // g_nowMs at the clock start
    int32_t idleTurns = 0;     // idle turns since the last display
    int stallFrame = -1;       // index of the display that held still
    bool timedOut = false;
    std::vector<Frame> frames;
};

Run g_run;

// The monotonic clock in nanoseconds.
int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Busy work on the monotonic clock: the processor stays occupied throughout.
void spinMicros(int64_t us) {
    const int64_t end = monotonicNs() + us * 1000;
    while (monotonicNs() < end) {
    }
}

// Holding still: the process sleeps, as a stopped or descheduled one would.
void holdStillMs(int64_t ms) {
    const int64_t end = monotonicNs() + ms * 1000000;
    timespec until{};
    until.tv_sec = static_cast<time_t>(end / 1000000000);
    until.tv_nsec = static_cast<long>(end % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// The count rule, worked out here: nothing inside the dead band, otherwise the
// excess over the target divided by the step, truncated toward zero, taken
// off; then the limits.
int64_t ruleCount(int64_t count, int64_t frameMs) {
    const int64_t excess = frameMs - RULE_TARGET_MS;
    if (excess >= -RULE_BAND_MS && excess <= RULE_BAND_MS) return count;
    int64_t next = count - excess / RULE_DIVISOR;
    return std::clamp(next, RULE_MIN, RULE_MAX);
}

// The count after a number of idle turns that all saw the same frame time.
int64_t ruleCountAfter(int64_t count, int64_t frameMs, int turns) {
    for (int i = 0; i < turns; i++) count = ruleCount(count, frameMs);
    return count;
}

// Index of the first frame drawn at the top count with the outline, or -1.
int firstAtTop(const std::vector<Frame>& f, size_t from) {
    for (size_t i = from; i < f.size(); i++) {
        if (f[i].count == RULE_MAX && f[i].outline == 1) return static_cast<int>(i);
    }
    return -1;
}

// The frame at which the heap's warm-up ends, for the frames recorded so far.
size_t heapWarmEnd(const std::vector<Frame>& f) {
    const int top = firstAtTop(f, 0);
    if (top < 0) return HEAP_WARM_FRAMES;
    return std::max(HEAP_WARM_FRAMES, static_cast<size_t>(top) + HEAP_WARM_AFTER_TOP);
}

// stallDue: whether the display just recorded is the one to hold still in:
// once the count has stood at its top for 30 frames, or at frame 600 at the
// latest, so that the case runs even when the count never got there.
bool stallDue() {
    const std::vector<Frame>& f = g_run.frames;
    const int n = static_cast<int>(f.size());
    if (n >= 600) return true;
    if (n < 30) return false;
    for (int i = n - 30; i < n; i++) {
        if (f[i].count != RULE_MAX) return false;
    }
    return true;
}

// The stall case has what it needs once the count has stood at its top for
// 20 frames again, or 800 frames after the stall whatever it did, and the
// heap check has its frames.
bool stallCaseDone() {
    const std::vector<Frame>& f = g_run.frames;
    const int n = static_cast<int>(f.size());
    if (g_run.stallFrame < 0 || static_cast<size_t>(n) < heapWarmEnd(f) + HEAP_AFTER_WARM) return false;
    if (n - g_run.stallFrame > 800) return true;
    if (n - g_run.stallFrame < 40) return false;
    for (int i = n - 20; i < n; i++) {
        if (f[i].count != RULE_MAX) return false;
    }
    return true;
}

// Whether the run has recorded all the frames its case needs.
bool runDone() {
    const std::vector<Frame>& f = g_run.frames;
    const int n = static_cast<int>(f.size());
    switch (g_run.mode) {
    case Mode::light: return n >= 1500;
    case Mode::heavy: return n >= 1000;
    case Mode::stall: return stallCaseDone();
    case Mode::record: return f.back().sinceMs >= g_run.recordMs;
    }
    return true;
}

// The real idle turn, counted, so that each frame knows how many turns of
// the rule lie between it and the frame before.
void onCountedIdle() {
    g_run.idleTurns++;
    onIdle();
}

// Evaluates or writes the frames and ends the process with the verdict. It
// ends from inside the main loop, with the window still open: the toolkit
// and the GL driver keep their own memory until the process is gone.
[[noreturn]] void finish();

// The real display, then the frame noted, then the case's own load: busy work
// for every sheet drawn, or the one long stall.
void onRecordedDisplay() {
    onDisplay();
    Frame frame{};
    frame.count = g_activeCount;
    frame.outline = g_outline;
    frame.frameMs = msDiff(g_nowMs, g_prevMs);
    frame.sinceMs = msDiff(g_nowMs, g_run.startMs);
    frame.idleTurns = g_run.idleTurns;
    g_run.idleTurns = 0;
    frame.heap = heapInUse();
    g_run.frames.push_back(frame);

    if (g_run.costUs > 0) spinMicros(static_cast<int64_t>(g_run.costUs) * frame.count);
    if (g_run.mode == Mode::stall && g_run.stallFrame < 0 && stallDue()) {
        g_run.stallFrame = static_cast<int>(g_run.frames.size()) - 1;
        holdStillMs(3000);
    }

    if (frame.sinceMs >= RUN_LIMIT_MS && g_run.mode != Mode::record) {
        g_run.timedOut = true;
        finish();
    } else if (runDone()) {
        finish();
    }
}

// Start-up as main does it, then this program's callbacks in place of the
// display and idle callbacks (they call the real ones), then the main loop,
// which ends in finish once the case has what it needs.
[[noreturn]] void runLoop(const char* name) {
    static char arg0[64];
    std::snprintf(arg0, sizeof arg0, "%s", name);
    static char* argv[] = {arg0, nullptr};
    int argc = 1;
    g_run.frames.reserve(100000);
    startUp(&argc, argv);
    g_run.startMs = g_nowMs;
    glutDisplayFunc(onRecordedDisplay);
    glutIdleFunc(onCountedIdle);
    glutMainLoop();
    std::fprintf(stderr, "the main loop returned\n");
    std::exit(1);
}

// ---------------------------------------------------------------------------
// Checks and figures.

int g_failures = 0;

// One check: its verdict and its figures, printed whatever the verdict.
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) g_failures++;
}

// A check whose bound is a speed of the machine: a check natively, only its
// figures under emulation.
void speedCheck(bool ok, const std::string& what) {
    if (EMULATED) {
        std::printf("left out under emulation (%s): %s\n", ok ? "holds" : "does not hold", what.c_str());
    } else {
        check(ok, what);
    }
}

// printf into a string.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// Nearest-rank percentile of a copy of the values.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size()) + 0.999999);
    rank = std::clamp<size_t>(rank, 1, v.size());
    return v[rank - 1];
}

// The checks that hold in every case: each count follows from the one before
// by the rule, once for every idle turn between the two displays, and the
// outline pass is drawn exactly at the top count.
void checkEveryTurn(const std::vector<Frame>& f) {
    int ruleBreaks = 0, firstBreak = -1;
    int outlineBreaks = 0, firstOutlineBreak = -1;
    for (size_t i = 0; i < f.size(); i++) {
        if (i > 0 && ruleCountAfter(f[i - 1].count, f[i - 1].frameMs, f[i].idleTurns) != f[i].count) {
            if (ruleBreaks++ == 0) firstBreak = static_cast<int>(i);
        }
        if ((f[i].outline == 1) != (f[i].count == RULE_MAX) || (f[i].outline != 0 && f[i].outline != 1)) {
            if (outlineBreaks++ == 0) firstOutlineBreak = static_cast<int>(i);
        }
    }
    std::string at;
    if (firstBreak > 0) {
        const Frame& a = f[firstBreak - 1];
        const Frame& b = f[firstBreak];
        at = fmt(" (first at frame %d: count %d, frame time %d ms, %d idle turns, then count %d, rule gives %lld)",
                 firstBreak, a.count, a.frameMs, b.idleTurns, b.count,
                 static_cast<long long>(ruleCountAfter(a.count, a.frameMs, b.idleTurns)));
    }
    check(ruleBreaks == 0, fmt("every count follows from the frame before by the rule: %d of %zu frames do not%s",
                               ruleBreaks, f.size(), at.c_str()));
    at.clear();
    if (firstOutlineBreak >= 0) {
        at = fmt(" (first at frame %d: count %d, outline %d)", firstOutlineBreak, f[firstOutlineBreak].count,
                 f[firstOutlineBreak].outline);
    }
    check(outlineBreaks == 0, fmt("outline on exactly at count 2048: %d frames disagree%s", outlineBreaks, at.c_str()));
}

// The first display draws with the count that start-up sets.
void checkStartCount(const std::vector<Frame>& f) {
    check(!f.empty() && f[0].count == START_COUNT,
          fmt("the first display draws the start count %d: it drew %d", START_COUNT, f.empty() ? -1 : f[0].count));
}

// Light load: up to 2048 with the outline within 300 frames, and the outline
// on in at least 95% of the frames after that.
void checkLight(const std::vector<Frame>& f) {
    checkStartCount(f);
    const int top = firstAtTop(f, 0);
    speedCheck(top >= 0 && top < 300, fmt("count 2048 with the outline pass within 300 frames: first at frame %d", top));
    if (top < 0) return;
    const size_t after = f.size() - static_cast<size_t>(top);
    size_t on = 0;
    std::vector<double> times;
    for (size_t i = static_cast<size_t>(top); i < f.size(); i++) {
        on += f[i].outline == 1 ? 1 : 0;
        times.push_back(f[i].frameMs);
    }
    const double share = 100.0 * static_cast<double>(on) / static_cast<double>(after);
    speedCheck(after >= 500, fmt("frames recorded from then on: %zu (at least 500)", after));
    speedCheck(share >= 95.0, fmt("outline on in at least 95%% of frames from then on: %.1f%% (%zu of %zu); "
                             "frame time median %.0f ms, 99th percentile %.0f ms, longest %.0f ms",
                             share, on, after, percentile(times, 50), percentile(times, 99), percentile(times, 100)));
}

// Straight-line cost of a frame, frameMs = a + b * count, fitted to each
// frame time against the count drawn by the display the frame began with.
// The fit is the median of the slopes between frames at least 100 sheets
// apart, and the median intercept for that slope: the machine's own hiccups
// do not pull it, and neither do the whole-millisecond steps of the clock.
struct CostLine {
    double a = 0.0;
    double b = 0.0;
    size_t pairs = 0;
};

// The cost line of a run, from all its frames but the first two.
CostLine fitCost(const std::vector<Frame>& f) {
    constexpr int MIN_APART = 100;
    CostLine line;
    // The first frame time begins at the clock start, not at a display.
    std::vector<double> xs, ys;
    for (size_t i = 2; i < f.size(); i++) {
        xs.push_back(f[i - 1].count);
        ys.push_back(f[i].frameMs);
    }
    std::vector<double> slopes;
    for (size_t i = 0; i < xs.size(); i++) {
        for (size_t j = i + 1; j < xs.size(); j++) {
            const double dx = xs[j] - xs[i];
            if (dx >= MIN_APART || dx <= -MIN_APART) slopes.push_back((ys[j] - ys[i]) / dx);
        }
    }
    if (slopes.empty()) return line;
    line.pairs = slopes.size();
    line.b = percentile(std::move(slopes), 50);
    std::vector<double> intercepts;
    for (size_t i = 0; i < xs.size(); i++) intercepts.push_back(ys[i] - line.b * xs[i]);
    line.a = percentile(std::move(intercepts), 50);
    return line;
}

// Heavy load, after 200 frames of settling: the median frame time, the share
// of frame times in the dead band, and the count held near its 31-ms count.
void checkHeavy(const std::vector<Frame>& f, int32_t costUs) {
    checkStartCount(f);
    constexpr size_t SETTLE = 200;
    if (f.size() <= SETTLE + 100) {
        check(false, fmt("enough frames after settling: %zu recorded", f.size()));
        return;
    }
    const CostLine line = fitCost(f);
    const double perSheet = costUs / 1000.0;
    // No fit of sound measurements can be less steep than the work added per
    // sheet; a tenth of room is left for warm-up at the start of the run.
    check(line.b >= 0.9 * perSheet,
          fmt("fitted cost per sheet %.4f ms against the %.3f ms of busy work added per sheet "
              "(at least 90%%: the fit is sound); fixed cost %.2f ms, %zu pairs of frames",
              line.b, perSheet, line.a, line.pairs));
    const double count31 = (31.0 - line.a) / line.b;

    std::vector<double> times, counts;
    size_t inBand = 0;
    int lowest = RULE_MAX + 1, highest = 0;
    for (size_t i = SETTLE; i < f.size(); i++) {
        times.push_back(f[i].frameMs);
        counts.push_back(f[i].count);
        inBand += (f[i].frameMs >= 27 && f[i].frameMs <= 35) ? 1 : 0;
        lowest = std::min(lowest, f[i].count);
        highest = std::max(highest, f[i].count);
    }
    const double median = percentile(times, 50);
    const double share = 100.0 * static_cast<double>(inBand) / static_cast<double>(times.size());
    const double medianCount = percentile(counts, 50);
    const std::string spread = fmt("frame time 5/25/50/75/95th percentiles %.0f/%.0f/%.0f/%.0f/%.0f ms over %zu frames",
                                   percentile(times, 5), percentile(times, 25), median, percentile(times, 75),
                                   percentile(times, 95), times.size());
    speedCheck(median >= 25 && median <= 37, fmt("median frame time after settling in 25..37 ms: %.0f ms; %s", median,
                                            spread.c_str()));
    speedCheck(share >= 60.0, fmt("frame times within 27..35 ms after settling: %.1f%% (at least 60%%)", share));
    speedCheck(lowest > RULE_MIN && highest < RULE_MAX,
          fmt("count strictly between 128 and 2048 after settling: %d..%d", lowest, highest));
    // The count that the rule holds costs a frame time the rule leaves alone;
    // the same room as for the median frame time is allowed around it.
    const double medianCountCost = line.a + line.b * medianCount;
    speedCheck(medianCountCost >= 25 && medianCountCost <= 37,
          fmt("settled count near the 31-ms count: median count %.0f (cost %.1f ms by the fitted line), "
              "31-ms count %.0f, counts from 27 to 35 ms %.0f..%.0f",
              medianCount, medianCountCost, count31, (27.0 - line.a) / line.b, (35.0 - line.a) / line.b));
}

// The stall: the frame time that spans it, the fall in the next idle turn by
// the rule, and the climb back to 2048.
void checkStall(const std::vector<Frame>& f, int stall) {
    checkStartCount(f);
    const int n = static_cast<int>(f.size());
    check(stall >= 0 && stall + 2 < n, fmt("the stall happened and frames followed it: stall at frame %d of %d",
                                           stall, n));
    if (stall < 0 || stall + 2 >= n) return;
    const Frame& measured = f[stall + 1];  // the display whose frame time spans the stall
    const Frame& next = f[stall + 2];      // drawn after the idle turn that saw it
    check(measured.frameMs >= 3000 && measured.frameMs < 4000,
          fmt("the frame after the stall measures it: %d ms (3000..3999)", measured.frameMs));
    const int64_t expected = ruleCountAfter(measured.count, measured.frameMs, next.idleTurns);
    check(next.idleTurns == 1 && next.count == expected,
          fmt("in the next idle turn the count falls by the rule: %d before, %d after, rule gives %lld "
              "(a fall of %lld), %d idle turn(s)",
              measured.count, next.count, static_cast<long long>(expected),
              static_cast<long long>(measured.count - expected), next.idleTurns));
    const int back = firstAtTop(f, static_cast<size_t>(stall + 2));
    const int frames = back < 0 ? -1 : back - (stall + 2);
    speedCheck(back >= 0 && frames <= 600,
          fmt("the count climbs back to 2048 afterwards: %d frames (%d ms) after the fall", frames,
              back < 0 ? -1 : f[back].sinceMs - next.sinceMs));
}

// The least heap in use over the window of frames ending before `end`.
size_t heapFloor(const std::vector<Frame>& f, size_t end) {
    size_t least = SIZE_MAX;
    for (size_t i = end - HEAP_WINDOW; i < end; i++) least = std::min(least, f[i].heap);
    return least;
}

// The heap does not creep with the frames: the creep of the median window
// after the warm-up is at most HEAP_GROWTH_LIMIT bytes; and the heap kept
// rises by at most HEAP_POOL_LIMIT over the same frames. The steps, their
// count and the largest either way, are reported beside them.
void checkHeapGrowth(const std::vector<Frame>& f) {
    const size_t warm = heapWarmEnd(f);
    const size_t n = f.size();
    if (n < warm + HEAP_AFTER_WARM) {
        check(false, fmt("heap: %zu frames after the warm-up's end at frame %zu (at least %zu)", n - std::min(n, warm),
                         warm, HEAP_AFTER_WARM));
        return;
    }
    std::vector<double> creeps;
    std::string byWindow;
    int ups = 0, downs = 0;
    long long largestUp = 0, largestDown = 0;
    for (size_t begin = warm; begin + HEAP_WINDOW <= n; begin += HEAP_WINDOW) {
        long long creep = 0;
        size_t quiet = 0;
        for (size_t i = begin; i < begin + HEAP_WINDOW; i++) {
            const long long change = static_cast<long long>(f[i].heap) - static_cast<long long>(f[i - 1].heap);
            if (change >= HEAP_STEP_MIN) {
                ups++;
                largestUp = std::max(largestUp, change);
            } else if (change <= -HEAP_STEP_MIN) {
                downs++;
                largestDown = std::min(largestDown, change);
            } else {
                creep += change;
                quiet++;
            }
        }
        if (quiet < HEAP_QUIET_MIN) {
            byWindow += fmt("%s(%zu quiet)", byWindow.empty() ? "" : " ", quiet);
            continue;
        }
        const long long perWindow = creep * static_cast<long long>(HEAP_WINDOW) / static_cast<long long>(quiet);
        creeps.push_back(static_cast<double>(perWindow));
        byWindow += fmt("%s%+lld/%zu", byWindow.empty() ? "" : " ", creep, quiet);
    }
    const long long median = static_cast<long long>(percentile(creeps, 50));
    check(creeps.size() >= HEAP_WINDOWS_MIN && median <= HEAP_GROWTH_LIMIT,
          fmt("the heap does not creep with the frames: median creep %lld bytes per %zu frames after the warm-up's "
              "end at frame %zu (at most %lld), over %zu windows with %zu quiet frames or more (at least %zu); "
              "by window, creep/quiet frames: %s; steps of %lld bytes or more: %d up (largest %+lld), "
              "%d down (largest %+lld)",
              median, HEAP_WINDOW, warm, HEAP_GROWTH_LIMIT, creeps.size(), HEAP_QUIET_MIN, HEAP_WINDOWS_MIN,
              byWindow.c_str(), HEAP_STEP_MIN, ups, largestUp, downs, largestDown));
    const long long kept = static_cast<long long>(heapFloor(f, n)) - static_cast<long long>(heapFloor(f, warm));
    check(kept <= HEAP_POOL_LIMIT, fmt("the heap kept rises by at most %lld bytes from frame %zu to frame %zu: %lld",
                                       HEAP_POOL_LIMIT, warm, n, kept));
}

// The recording as a data file: one line per frame, for plotting.
void writeRecord(const std::vector<Frame>& f, const std::string& path, int32_t costUs) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    std::fprintf(out, "# varnet load control, %d us of busy work per drawn sheet\n", costUs);
    std::fprintf(out, "# seconds_since_start active_count frame_ms outline\n");
    for (const Frame& frame : f) {
        std::fprintf(out, "%.3f %d %d %d\n", frame.sinceMs / 1000.0, frame.count, frame.frameMs, frame.outline);
    }
    std::fclose(out);
}

// How to call this program; the status for a wrong call.
int usage() {
    std::fprintf(stderr,
                 "usage: load_tests light|heavy|stall\n"
                 "       load_tests --record FILE --seconds S [--cost-us C]\n");
    return 2;
}


// finish: the recording written, or the case's checks run and their verdict
// returned as the exit status.
void finish() {
    const std::vector<Frame>& f = g_run.frames;
    if (g_run.mode == Mode::record) {
        checkLeaksNow();
        writeRecord(f, g_run.recordPath, g_run.costUs);
        std::printf("%zu frames over %.1f s written to %s\n", f.size(), f.empty() ? 0.0 : f.back().sinceMs / 1000.0,
                    g_run.recordPath.c_str());
        std::exit(0);
    }

    std::printf("%s: %zu frames over %.1f s\n", g_run.name.c_str(), f.size(),
                f.empty() ? 0.0 : f.back().sinceMs / 1000.0);
    check(!g_run.timedOut, fmt("the case finished within %d s", RUN_LIMIT_MS / 1000));
    checkEveryTurn(f);
    checkHeapGrowth(f);
    switch (g_run.mode) {
    case Mode::light: checkLight(f); break;
    case Mode::heavy: checkHeavy(f, g_run.costUs); break;
    case Mode::stall: checkStall(f, g_run.stallFrame); break;
    case Mode::record: break;
    }
    // Last, since a leak it finds ends the process at once.
    std::fflush(stdout);
    checkLeaksNow();
    if (g_failures > 0) {
        std::printf("%d check(s) failed\n", g_failures);
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace

// The case from the command line, then the run; finish ends the process.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string what = argv[1];
    if (what == "light") {
        g_run.mode = Mode::light;
    } else if (what == "heavy") {
        g_run.mode = Mode::heavy;
        g_run.costUs = 20;
    } else if (what == "stall") {
        g_run.mode = Mode::stall;
    } else if (what == "--record") {
        g_run.mode = Mode::record;
        if (argc < 3) return usage();
        g_run.recordPath = argv[2];
        g_run.recordMs = 20000;
        for (int i = 3; i + 1 < argc; i += 2) {
            const std::string opt = argv[i];
            if (opt == "--seconds") {
                g_run.recordMs = std::atoi(argv[i + 1]) * 1000;
            } else if (opt == "--cost-us") {
                g_run.costUs = std::atoi(argv[i + 1]);
            } else {
                return usage();
            }
        }
        if ((argc - 3) % 2 != 0 || g_run.recordMs <= 0 || g_run.costUs < 0) return usage();
    } else {
        return usage();
    }

    g_run.name = what;
    runLoop("load_tests");
}
