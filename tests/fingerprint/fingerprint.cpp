// State fingerprint: the system started as start-up starts it once the window
// exists, then driven as the main loop drives it on a scripted wall clock,
// with a 64-bit hash of the whole computed state printed every 1000 frames.
// Two builds that print the same lines computed the same bits; the values are
// hashed in one fixed byte order, so the lines do not depend on the machine's.
//
//   fingerprint START_SECOND [OUT_FILE]
//
// prints "start S frame N HASH" lines to OUT_FILE, or to stdout without one.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/orient.h"
#include "scene/sheets.h"
#include "support/cycle.h"

static_assert(sizeof(float) == 4 && sizeof(uint32_t) == 4, "floats are hashed by their 32-bit pattern");

// The scripted wall clock, in ms since 1970; readWallTime reports it.
static int64_t g_wallMs;

// The wall clock's milliseconds at start-up, within the start second.
static constexpr int64_t START_MS = 317;
// The window size of the first reshape: not square, so both extents are computed.
static constexpr int32_t WINDOW_W = 640;
static constexpr int32_t WINDOW_H = 480;
// Whole cycles of ordinary 10 ms frames before the irregular script.
static constexpr int32_t WHOLE_CYCLES = 3;
static constexpr int64_t FRAME_MS = 10;
// A hash line every this many frames.
static constexpr int64_t PRINT_EVERY = 1000;

// What one step of the script does, repeated `count` times.
enum StepKind : int32_t {
    FRAMES,      // the clock moves by ms, a display samples it, an idle turn runs
    IDLE_ONLY,   // an idle turn without a display before it
    SAMPLE_ONLY, // the clock moves by ms and a display samples it, no idle turn after
    NEAR_TOP,    // the clock moves forward in frames until g_nowMs is ms below INT32_MAX
};

struct Step {
    StepKind kind;
    int64_t ms;
    int32_t count;
};

// The irregular frames after the whole cycles: stalls, the clock set back and
// put forward, turns without samples and samples without turns, the
// millisecond scale carried across the top of the 32-bit range by ordinary
// frames and by one jump, and ordinary frames after each.
static const Step kScript[] = {
    {FRAMES, 3000, 1},        // a 3 s stall
    {FRAMES, 10, 400},
    {FRAMES, 10000, 1},       // a 10 s stall
    {FRAMES, 10, 400},
    {FRAMES, -3600000, 1},    // the clock set back an hour
    {FRAMES, 10, 600},
    {IDLE_ONLY, 0, 1},        // with the frame before: two idle turns in a row
    {FRAMES, 10, 300},
    {SAMPLE_ONLY, 10, 1},     // with the frame after: two samples in a row
    {FRAMES, 10, 300},
    {FRAMES, 86400000, 1},    // put forward a day
    {FRAMES, 10, 400},
    {NEAR_TOP, 2000, 1},      // forward to 2 s below INT32_MAX...
    {FRAMES, 10, 500},        // ...and across it by ordinary frames
    {NEAR_TOP, 300, 1},       // round the scale in four long pauses to just below it...
    {FRAMES, 5000, 1},        // ...and across it in one 5 s jump
    {FRAMES, 10, 400},
    {FRAMES, 33, 500},        // slow frames, fast frames, heavy frames
    {FRAMES, 7, 500},
    {FRAMES, 120, 300},
    {FRAMES, 10, 1000},
};

static uint64_t s_hash;
static int64_t s_frame;
static FILE* s_out;
static int64_t s_startSec;

// readWallTime: the scripted time as whole seconds (mod 2^32) and ms.
WallTime readWallTime() {
    const int64_t sec = g_wallMs >= 0 ? g_wallMs / 1000 : (g_wallMs - 999) / 1000;
    WallTime t;
    t.sec = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sec)));
    t.ms = static_cast<int32_t>(g_wallMs - sec * 1000);
    return t;
}

// hashByte: one FNV-1a step.
static void hashByte(uint32_t byte) {
    s_hash ^= byte & 0xFFu;
    s_hash *= 1099511628211ull;
}

// hashU32: the value's four bytes, least significant first.
static void hashU32(uint32_t v) {
    for (int k = 0; k < 4; k++) hashByte(v >> (8 * k));
}

static void hashI32(int32_t v) { hashU32(static_cast<uint32_t>(v)); }
// hashF32: the float's bit pattern (copied, as the C++ library of Debian 12's
// Emscripten has no std::bit_cast).
static void hashF32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    hashU32(bits);
}

static void hashVec(const Vec3& v) {
    hashF32(v.x);
    hashF32(v.y);
    hashF32(v.z);
}

// hashPool: every field of every sheet, in declaration order.
static void hashPool(const Sheet* pool) {
    for (int i = 0; i < SHEET_COUNT; i++) {
        const Sheet& s = pool[i];
        hashVec(s.pos);
        hashVec(s.base);
        hashVec(s.vel);
        hashI32(s.pitch);
        hashI32(s.yaw);
        hashI32(s.basePitch);
        hashI32(s.baseYaw);
    }
}

// phaseIndex: the running handler's place in the cycle (a handler is hashed
// by it); -1 for none, 5 for a stranger.
static int32_t phaseIndex(PhaseHandler h) {
    if (h == nullptr) return -1;
    for (int32_t k = 0; k < 5; k++) {
        if (cycle::kPhases[k] == h) return k;
    }
    return 5;
}

// stateHash: the orientation table, both pools and every scalar global.
static uint64_t stateHash() {
    s_hash = 14695981039346656037ull;
    for (const auto& row : g_orient) {
        for (const OrientEntry& e : row) {
            for (const Vec3& c : e.corner) hashVec(c);
            hashVec(e.normal);
        }
    }
    hashPool(g_sheets);
    hashPool(g_ghosts);
    hashF32(g_pi);
    hashI32(g_startSec);
    hashI32(g_nowMs);
    hashI32(g_prevMs);
    hashI32(g_winW);
    hashI32(g_winH);
    hashF32(g_frustumX);
    hashF32(g_frustumY);
    hashF32(g_camAngle);
    hashF32(g_camHeight);
    hashI32(g_outline);
    hashI32(g_maxViewW);
    hashI32(g_maxViewH);
    for (const SizeRequest& r : g_requests) {
        hashI32(r.w);
        hashI32(r.h);
        hashI32(r.asked);
    }
    hashI32(g_requestCount);
    hashI32(g_reshapes);
    hashI32(g_wantW);
    hashI32(g_wantH);
    hashI32(g_wantAt);
    hashI32(g_activeCount);
    hashI32(g_phaseStart);
    hashI32(g_phaseEnd);
    hashI32(g_target);
    hashF32(g_progress);
    hashF32(g_sway[0]);
    hashF32(g_sway[1]);
    hashF32(g_wind[0]);
    hashF32(g_wind[1]);
    hashU32(randState());
    hashI32(phaseIndex(g_phase));
    return s_hash;
}

static void printLine() {
    std::fprintf(s_out, "start %" PRId64 " frame %" PRId64 " %016" PRIx64 "\n", s_startSec, s_frame, stateHash());
}

// endFrame: counts one scripted frame and prints a line on every 1000th.
static void endFrame() {
    s_frame++;
    if (s_frame % PRINT_EVERY == 0) printLine();
}

// frame: one turn of the main loop: the display samples the clock, then an idle turn.
static void frame(int64_t stepMs) {
    g_wallMs += stepMs;
    readClock();
    driveFrame();
    endFrame();
}

// startSystem: the computing part of start-up, in its order, once the window
// exists, and the first reshape that the toolkit delivers before the first display.
static void startSystem(int64_t wallMs) {
    g_wallMs = wallMs;
    cycle::startProgram(readWallTime());
    setExtents(WINDOW_W, WINDOW_H);
}

// runCycles: ordinary frames until the cycle has come back to the fall this often.
static void runCycles(int32_t cycles) {
    int32_t returns = 0;
    while (returns < cycles) {
        const PhaseHandler before = g_phase;
        frame(FRAME_MS);
        if (before == &phaseCrossfade && g_phase == &phaseFall) returns++;
    }
}

// forwardToTop: frames that put the clock forward until g_nowMs stands belowMs
// under INT32_MAX, each by at most 2^30 ms, so that every step reads as forward
// on the wrapping millisecond scale even from just past its top.
static void forwardToTop(int64_t belowMs) {
    static constexpr int64_t MAX_JUMP_MS = int64_t{1} << 30;
    for (;;) {
        const int64_t left = static_cast<uint32_t>(msDiff(static_cast<int32_t>(INT32_MAX - belowMs), g_nowMs));
        if (left <= MAX_JUMP_MS) {
            frame(left);
            return;
        }
        frame(MAX_JUMP_MS);
    }
}

// runStep: one step of the script.
static void runStep(const Step& step) {
    for (int32_t k = 0; k < step.count; k++) {
        switch (step.kind) {
            case FRAMES:
                frame(step.ms);
                break;
            case IDLE_ONLY:
                driveFrame();
                endFrame();
                break;
            case SAMPLE_ONLY:
                g_wallMs += step.ms;
                readClock();
                endFrame();
                break;
            case NEAR_TOP:
                forwardToTop(step.ms);
                break;
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s START_SECOND [OUT_FILE]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    s_startSec = std::strtoll(argv[1], &end, 10);
    if (*end != '\0' || s_startSec < 0) {
        std::fprintf(stderr, "%s: not a start second: %s\n", argv[0], argv[1]);
        return 2;
    }
    s_out = stdout;
    if (argc == 3) {
        s_out = std::fopen(argv[2], "w");
        if (s_out == nullptr) {
            std::perror(argv[2]);
            return 1;
        }
    }

    startSystem(s_startSec * 1000 + START_MS);
    printLine();
    runCycles(WHOLE_CYCLES);
    for (const Step& step : kScript) runStep(step);
    if (s_frame % PRINT_EVERY != 0) printLine();
    return std::fclose(s_out) == 0 ? 0 : 1;
}
