// The sheet pools, the random stream and the operations all phases share.
#include "scene/sheets.h"

Sheet g_sheets[SHEET_COUNT];
Sheet g_ghosts[SHEET_COUNT];
int32_t g_activeCount;

static uint32_t s_randState = 1;

// seedRand: the next draws follow from this state.
void seedRand(uint32_t value) { s_randState = value; }

uint32_t randState() { return s_randState; }

// nextRand: linear congruential step modulo 2^32; bits 16..30 are the result.
int32_t nextRand() {
    s_randState = s_randState * 214013u + 2531011u;
    return static_cast<int32_t>((s_randState >> 16) & 0x7FFFu);
}

// randScaled: r / 4095 * span - offset in double, so r = 0 and r = 4095 give
// the two ends of the interval exactly.
float randScaled(float span, float offset) {
    const int32_t r = nextRand() & 0xFFF;
    return static_cast<float>(static_cast<double>(r) * 0.0002442002442002442 * span - offset);
}

int32_t rand7() { return nextRand() & 0x7F; }

int32_t toIndex(double v) { return static_cast<int32_t>(v) & 0x7F; }

// seedSheets: the starting cloud; the order of the eight draws is fixed.
void seedSheets() {
    for (Sheet& s : g_sheets) {
        s.base.x = randScaled(640, 320);
        s.vel.x = randScaled(192, 96);
        s.base.y = randScaled(640, 320);
        s.vel.z = randScaled(192, 96);
        s.pitch = rand7();
        s.basePitch = s.pitch;
        s.vel.y = randScaled(320, 640);
        s.base.z = randScaled(640, 320);
        s.yaw = rand7();
        s.baseYaw = s.yaw;
    }
}

void snapshotSheets() {
    for (Sheet& s : g_sheets) {
        s.base = s.pos;
        s.basePitch = s.pitch;
        s.baseYaw = s.yaw;
    }
}

// wrapXZ: +-320 itself stays; y is the fall's own business.
void wrapXZ(Sheet& sheet) {
    while (sheet.pos.x < -320.0f) sheet.pos.x += 640.0f;
    while (sheet.pos.z < -320.0f) sheet.pos.z += 640.0f;
    while (sheet.pos.x > 320.0f) sheet.pos.x -= 640.0f;
    while (sheet.pos.z > 320.0f) sheet.pos.z -= 640.0f;
}
