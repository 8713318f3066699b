// Builds the table of corners and normals for all 128 x 128 orientations.
#include <cmath>

#include "app/app.h"
#include "scene/orient.h"

const Vec3 kBaseSquare[4] = {
    {-5.0f, 0.0f, -5.0f},
    {-5.0f, 0.0f, 5.0f},
    {5.0f, 0.0f, 5.0f},
    {5.0f, 0.0f, -5.0f},
};

OrientEntry g_orient[ORIENT_STEPS][ORIENT_STEPS];

// buildOrientTable: the turn by A about x followed by B about y, for A and B
// every multiple of pi / 64; each stored value is rounded to float.
void buildOrientTable() {
    const float step = static_cast<float>(static_cast<double>(g_pi) * 0.015625);
    for (int i = 0; i < ORIENT_STEPS; i++) {
        for (int j = 0; j < ORIENT_STEPS; j++) {
            const float a = static_cast<float>(static_cast<double>(i) * step);
            const float b = static_cast<float>(static_cast<double>(j) * step);
            const float cA = static_cast<float>(std::cos(static_cast<double>(a)));
            const float sA = static_cast<float>(std::sin(static_cast<double>(a)));
            const float cB = static_cast<float>(std::cos(static_cast<double>(b)));
            const float sB = static_cast<float>(std::sin(static_cast<double>(b)));
            const float sAsB = static_cast<float>(static_cast<double>(sA) * sB);
            const float cAsB = static_cast<float>(static_cast<double>(cA) * sB);
            const float sAcB = static_cast<float>(static_cast<double>(sA) * cB);
            const float cAcB = static_cast<float>(static_cast<double>(cA) * cB);

            OrientEntry& e = g_orient[i][j];
            for (int k = 0; k < 4; k++) {
                const double x = kBaseSquare[k].x;
                const double y = kBaseSquare[k].y;
                const double z = kBaseSquare[k].z;
                e.corner[k].x = static_cast<float>(cB * x - sAsB * y + cAsB * z);
                e.corner[k].y = static_cast<float>(cA * y - sA * z);
                e.corner[k].z = static_cast<float>(-sB * x + sAcB * y + cAcB * z);
            }
            // The middle column of the turn, not the cross product of the
            // edges: the two differ in the sign of x where sA * sB != 0.
            e.normal = {-sAsB, cA, sAcB};
        }
    }
}
