// Reference helpers shared by the tests, written independently of the code
// under test so the tests can predict the program's draws and indices.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/sheets.h"

// The generator: state * 214013 + 2531011 mod 2^32, result bits 16..30.
struct RefRand {
    uint32_t state;
    int32_t next() {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFFu);
    }
    // One draw scaled onto -offset .. span - offset: r * (1/4095) * span - offset.
    float scaled(double span, double offset) {
        const int32_t r = next() & 0xFFF;
        return static_cast<float>(static_cast<double>(r) * 0.0002442002442002442 * span - offset);
    }
};

inline float refScaled(RefRand& g, double span, double offset) { return g.scaled(span, offset); }

// A draw spread evenly over lo .. hi, for filling test clouds from a private
// stream (not a draw the program makes).
inline float uniform(RefRand& g, double lo, double hi) {
    return static_cast<float>(lo + (hi - lo) * (g.next() / 32767.0));
}

// An orientation index from an unrounded value: truncate, keep the low 7 bits.
inline int32_t refIndex(double v) { return static_cast<int32_t>(std::trunc(v)) & 0x7F; }

// Wrap of one coordinate into -320..320 by whole steps of 640, strict
// comparisons, each step rounded to float.
inline float refWrap(float v) {
    while (v < -320.0f) v = static_cast<float>(static_cast<double>(v) + 640.0);
    while (v > 320.0f) v = static_cast<float>(static_cast<double>(v) - 640.0);
    return v;
}

inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
inline bool sameSheet(const Sheet& a, const Sheet& b) { return std::memcmp(&a, &b, sizeof(Sheet)) == 0; }

// Copies of the two pools, to compare against after a call.
inline std::vector<Sheet> livePool() { return std::vector<Sheet>(g_sheets, g_sheets + SHEET_COUNT); }
inline std::vector<Sheet> ghostPool() { return std::vector<Sheet>(g_ghosts, g_ghosts + SHEET_COUNT); }
