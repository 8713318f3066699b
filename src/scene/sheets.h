// Sheet pool: the live sheets that are animated and drawn, the ghosts that the
// cross-fade blends from, the one random stream and the operations that all
// phases share.
#pragma once

#include <cstdint>

#include "scene/orient.h"

inline constexpr int SHEET_COUNT = 2048;

// One sheet. Orientation indices are always 0..127.
struct Sheet {
    Vec3 pos;        // where the centre is drawn this frame
    Vec3 base;       // position when the running phase began
    Vec3 vel;        // fall velocity; the fall moves a sheet by 3 * vel per phase
    int32_t pitch;   // turn about x, first index into g_orient
    int32_t yaw;     // turn about y, second index into g_orient
    int32_t basePitch;
    int32_t baseYaw;
};

extern Sheet g_sheets[SHEET_COUNT];  // live pool
extern Sheet g_ghosts[SHEET_COUNT];  // copy of the swept cloud, never drawn
extern int32_t g_activeCount;        // sheets 0..g_activeCount-1 are moved and drawn

// The program's own generator (its state is 1 at start). It deliberately does
// not take the C library's names, so that no library drawing from rand()
// can take numbers out of this stream.
void seedRand(uint32_t value);
int32_t nextRand();  // 0..32767
// The generator's state, read without drawing (for checks that compare runs).
uint32_t randState();

// One draw mapped evenly onto -offset .. span - offset (4096 possible values).
float randScaled(float span, float offset);
// One draw, low seven bits: an orientation index.
int32_t rand7();

// A computed real value as an orientation index: truncate toward zero, keep
// the low seven bits of the two's-complement integer.
int32_t toIndex(double v);

// Initial randomisation of all live sheets, eight draws per sheet.
void seedSheets();
// Phase-start snapshot of all live sheets: base = pos and the base indices.
void snapshotSheets();
// Wraps a sheet's x and z into -320..320 by whole steps of 640.
void wrapXZ(Sheet& sheet);
