// Orientation table: the listed entries, the sway and wind directions the
// phases read from it, unit normals, and a bit-exact recomputation of every
// entry from the turn matrix with the stated float roundings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>

#include "app/app.h"
#include "scene/orient.h"

namespace {

// Marks an expected component as "about zero": magnitude below 1e-6.
constexpr float ZERO = std::numeric_limits<float>::quiet_NaN();

// Expected values are given to eight digits; allow two float ulps of the
// expected value, or a magnitude below 1e-6 where the expectation is ZERO.
::testing::AssertionResult near(float actual, float expected) {
    if (std::isnan(expected)) {
        if (std::fabs(actual) < 1e-6f) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got " << actual << ", expected |v| < 1e-6";
    }
    const float mag = std::fabs(expected);
    const float ulp = std::nextafter(mag, std::numeric_limits<float>::infinity()) - mag;
    if (std::fabs(actual - expected) <= 2.0f * ulp) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << std::setprecision(9) << actual << ", expected " << expected;
}

class OrientTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_pi = static_cast<float>(std::atan2(0.0, -1.0));
        buildOrientTable();
    }
};

struct EntryCase {
    int pitch;
    int yaw;
    bool allCorners;     // false: only corner 0 is listed
    Vec3 corner[4];
    Vec3 normal;
};

TEST_F(OrientTable, ListedEntries) {
    const float r2 = 7.0710678f;
    const EntryCase cases[] = {
        {0, 0, true, {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}}, {0, 1, 0}},
        {0, 32, true, {{-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {-5, 0, -5}}, {0, 1, 0}},
        {0, 16, true, {{-r2, 0, 0}, {0, 0, r2}, {r2, 0, 0}, {0, 0, -r2}}, {0, 1, 0}},
        {32, 0, true, {{-5, 5, ZERO}, {-5, -5, ZERO}, {5, -5, ZERO}, {5, 5, ZERO}}, {0, ZERO, 1}},
        {32, 16, false, {{-3.5355337f, 5, 3.5355339f}}, {-0.70710677f, ZERO, 0.70710677f}},
        {32, 32, false, {{ZERO, 5, 5}}, {-1, ZERO, ZERO}},
        {16, 16, false, {{-6.0355339f, 3.5355339f, 1.0355340f}}, {-0.49999997f, 0.70710677f, 0.49999997f}},
    };
    for (const EntryCase& c : cases) {
        const OrientEntry& e = g_orient[c.pitch][c.yaw];
        const int corners = c.allCorners ? 4 : 1;
        for (int k = 0; k < corners; k++) {
            SCOPED_TRACE(::testing::Message() << "g_orient[" << c.pitch << "][" << c.yaw << "].corner[" << k << "]");
            EXPECT_TRUE(near(e.corner[k].x, c.corner[k].x)) << "x";
            EXPECT_TRUE(near(e.corner[k].y, c.corner[k].y)) << "y";
            EXPECT_TRUE(near(e.corner[k].z, c.corner[k].z)) << "z";
        }
        SCOPED_TRACE(::testing::Message() << "g_orient[" << c.pitch << "][" << c.yaw << "].normal");
        EXPECT_TRUE(near(e.normal.x, c.normal.x)) << "x";
        EXPECT_TRUE(near(e.normal.y, c.normal.y)) << "y";
        EXPECT_TRUE(near(e.normal.z, c.normal.z)) << "z";
    }
}

// The unturned entry is the base square itself, and its normal's x is the
// negated product -sA*sB = -(0*0), a negative zero.
TEST_F(OrientTable, UnturnedEntryIsBaseSquareExactly) {
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(g_orient[0][0].corner[k].x, kBaseSquare[k].x) << "corner " << k;
        EXPECT_EQ(g_orient[0][0].corner[k].y, kBaseSquare[k].y) << "corner " << k;
        EXPECT_EQ(g_orient[0][0].corner[k].z, kBaseSquare[k].z) << "corner " << k;
    }
    EXPECT_EQ(g_orient[0][0].normal.x, 0.0f);
    EXPECT_TRUE(std::signbit(g_orient[0][0].normal.x)) << "normal.x should be -0";
    EXPECT_EQ(g_orient[0][0].normal.y, 1.0f);
    EXPECT_EQ(g_orient[0][0].normal.z, 0.0f);
}

TEST_F(OrientTable, BaseSquare) {
    const Vec3 expected[4] = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(kBaseSquare[k].x, expected[k].x) << "corner " << k;
        EXPECT_EQ(kBaseSquare[k].y, expected[k].y) << "corner " << k;
        EXPECT_EQ(kBaseSquare[k].z, expected[k].z) << "corner " << k;
    }
}

// The fall sways along x/z of g_orient[0][yaw].corner[0]; the sweep blows
// along x/z of g_orient[32][target].corner[0].
TEST_F(OrientTable, SwayAndWindDirections) {
    struct Dir {
        int pitch;
        int yaw;
        float x;
        float z;
    };
    const Dir dirs[] = {
        {0, 0, -5, -5},          {0, 16, -7.0710678f, 0}, {0, 32, -5, 5},     {0, 64, 5, 5},
        {32, 0, -5, ZERO},       {32, 32, ZERO, 5},       {32, 64, 5, ZERO},  {32, 96, ZERO, -5},
    };
    for (const Dir& d : dirs) {
        const Vec3& c = g_orient[d.pitch][d.yaw].corner[0];
        SCOPED_TRACE(::testing::Message() << "g_orient[" << d.pitch << "][" << d.yaw << "].corner[0]");
        EXPECT_TRUE(near(c.x, d.x)) << "x";
        EXPECT_TRUE(near(c.z, d.z)) << "z";
    }
    // Closed form of the sway direction for every yaw, from double-precision
    // trigonometry: (-5(cos B + sin B), 5(sin B - cos B)), B = yaw * pi / 64.
    for (int j = 0; j < ORIENT_STEPS; j++) {
        const double b = j * std::atan2(0.0, -1.0) / 64.0;
        const Vec3& c = g_orient[0][j].corner[0];
        EXPECT_NEAR(c.x, -5.0 * (std::cos(b) + std::sin(b)), 1e-5) << "sway x, yaw " << j;
        EXPECT_NEAR(c.z, 5.0 * (std::sin(b) - std::cos(b)), 1e-5) << "sway z, yaw " << j;
    }
}

TEST_F(OrientTable, AllNormalsUnitLength) {
    int bad = 0;
    for (int i = 0; i < ORIENT_STEPS; i++) {
        for (int j = 0; j < ORIENT_STEPS; j++) {
            const Vec3& n = g_orient[i][j].normal;
            const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
            if (std::fabs(len - 1.0) > 1e-6 && bad++ < 10) {
                ADD_FAILURE() << "g_orient[" << i << "][" << j << "] normal length " << len;
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

// Every entry recomputed here from the turn matrix: angles, sines, cosines
// and the four products rounded to float, each output sum formed in double.
TEST_F(OrientTable, EveryEntryMatchesRecomputation) {
    const double pi = static_cast<float>(std::atan2(0.0, -1.0));
    const float step = static_cast<float>(pi * 0.015625);
    int bad = 0;
    auto check = [&](float got, float want, int i, int j, const char* what) {
        // Bit comparison, so that -0 and +0 count as different.
        if (std::memcmp(&got, &want, sizeof got) != 0 && bad++ < 10) {
            ADD_FAILURE() << "g_orient[" << i << "][" << j << "]." << what << ": got " << std::setprecision(9)
                          << got << ", recomputed " << want;
        }
    };
    for (int i = 0; i < ORIENT_STEPS; i++) {
        for (int j = 0; j < ORIENT_STEPS; j++) {
            const float a = static_cast<float>(double(i) * step);
            const float b = static_cast<float>(double(j) * step);
            const float cA = static_cast<float>(std::cos(double(a)));
            const float sA = static_cast<float>(std::sin(double(a)));
            const float cB = static_cast<float>(std::cos(double(b)));
            const float sB = static_cast<float>(std::sin(double(b)));
            const double m[3][3] = {
                {cB, -static_cast<double>(static_cast<float>(double(sA) * sB)), static_cast<float>(double(cA) * sB)},
                {0.0, cA, -static_cast<double>(sA)},
                {-static_cast<double>(sB), static_cast<float>(double(sA) * cB), static_cast<float>(double(cA) * cB)},
            };
            const OrientEntry& e = g_orient[i][j];
            for (int k = 0; k < 4; k++) {
                const double v[3] = {kBaseSquare[k].x, kBaseSquare[k].y, kBaseSquare[k].z};
                const char* names[3] = {"corner.x", "corner.y", "corner.z"};
                const float got[3] = {e.corner[k].x, e.corner[k].y, e.corner[k].z};
                for (int r = 0; r < 3; r++) {
                    const float want = static_cast<float>(m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2]);
                    check(got[r], want, i, j, names[r]);
                }
            }
            check(e.normal.x, static_cast<float>(m[0][1]), i, j, "normal.x");
            check(e.normal.y, static_cast<float>(m[1][1]), i, j, "normal.y");
            check(e.normal.z, static_cast<float>(m[2][1]), i, j, "normal.z");
        }
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
