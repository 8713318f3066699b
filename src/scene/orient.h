// Orientation table: the sheet's corners and lighting normal for every pair of
// pitch and yaw indices, computed once at start-up so that nothing per sheet
// needs a sine or cosine while the animation runs.
#pragma once

// Three floats in world units: positions, velocities, corners and normals.
struct Vec3 {
    float x;
    float y;
    float z;
};

// Indices per angle; index n stands for n * pi / 64, so 128 steps make a turn.
inline constexpr int ORIENT_STEPS = 128;

// One orientation: the four corners relative to the sheet's centre, in the
// order of kBaseSquare, and the normal handed to lighting.
struct OrientEntry {
    Vec3 corner[4];
    Vec3 normal;
};

// The unturned 10 x 10 square in the plane y = 0, counter-clockwise from +y.
extern const Vec3 kBaseSquare[4];

// Indexed [pitch][yaw]; written only by buildOrientTable.
extern OrientEntry g_orient[ORIENT_STEPS][ORIENT_STEPS];

// Fills all of g_orient from g_pi; call once after g_pi is set.
void buildOrientTable();
