// The page's GL layer (src/web/gl.cpp) against the recording page: what it
// draws is compared as geometry and colour entries with what GL's rules
// give for the calls made, and its matrices with the test's own double
// evaluation of GL's definitions.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recording_page.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// What a vertex was given: position, the colour entry GL's rules give it.
struct Given {
    // Compared exactly in sameVertex and used as a map key in the checkers, so the recorded vertex
    // must carry these very floats.
    float pos[3];
    float rgba[4];
    // 1 when the entry is the start of a lighting sum, 0 when it is a plain current colour.
    float lit;
};
using Quad = std::array<Given, 4>;
using Segment = std::array<Given, 2>;
using Key = std::array<float, 8>;   // position, rgba, lit
using PosKey = std::array<float, 3>;

// The slot order is relied on by index: 0..2 position, 3..6 rgba, 7 lit. sameVertex, str and the
// pos lambda in checkSegments all have to follow a change here.
Key keyOf(const float* pos, const float* rgba, float lit) {
    return {pos[0], pos[1], pos[2], rgba[0], rgba[1], rgba[2], rgba[3], lit};
}
Key keyOf(const Given& g) { return keyOf(g.pos, g.rgba, g.lit); }
Key keyOf(const RecVertex& v) { return keyOf(v.pos, v.rgba, v.lit); }

// sameVertex: the same position, and the same colour entry to within float
// rounding of the test's double evaluation.
bool sameVertex(const Key& a, const Key& b) {
    // No tolerance on position: the tests expect the layer to hand coordinates on unchanged, and
    // the checkers find vertices by exact position anyway.
    for (int i = 0; i < 3; i++)
        if (a[i] != b[i]) return false;
    // The bound is about eight float epsilons at 1.0, enough for a lighting sum worked out in
    // another order or precision, and far below the 1/64 that is the finest step between
    // colourNumber's channel values.
    for (int i = 3; i < 7; i++)
        if (std::fabs(a[i] - b[i]) > 1e-6f) return false;
    return a[7] == b[7];
}

std::string str(const Key& k) {
    std::ostringstream o;
    o << "(" << k[0] << "," << k[1] << "," << k[2] << " rgba " << k[3] << "," << k[4] << "," << k[5] << ","
      << k[6] << " lit " << k[7] << ")";
    return o.str();
}

// Common fixture. SetUp empties the recording page before it makes a context, so nothing from an
// earlier test is compared. TearDown fails the test if the page noted faults, even when the body's
// own checks passed, and prints the first five of them.
class Layer : public ::testing::Test {
protected:
    void SetUp() override {
        resetPage();
        glInitContext(kWidth, kHeight);
    }
    void TearDown() override {
        std::string all;
        for (size_t i = 0; i < g_pageFaults.size() && i < 5; i++) all += g_pageFaults[i] + "\n";
        EXPECT_TRUE(g_pageFaults.empty()) << g_pageFaults.size() << " faults in what was drawn:\n" << all;
    }
};

// vertex: gives a vertex with its colour (glColor4fv just before it, as
// varnet's outline pass keeps a current colour) and returns what it is.
Given vertex(float x, float y, float z, const float* colour) {
    // With a null colour no glColor4fv is sent and the returned entry stays at zero and unlit.
    // That is right only if the current colour is (0, 0, 0, 0) with lighting off; a caller drawing
    // lit vertices has to fill in rgba and lit itself.
    if (colour) glColor4fv(colour);
    glVertex3f(x, y, z);
    Given g = {{x, y, z}, {0, 0, 0, 0}, 0.0f};
    if (colour) std::memcpy(g.rgba, colour, sizeof g.rgba);
    return g;
}

// Colours that differ in every entry; with lighting off they are the entries.
std::array<float, 4> colourNumber(int i) {
    // The remainders by 7 and 11 together fix i modulo 77 and i / 77 gives the rest, so different
    // small indices never share a whole colour, though single channels do repeat. Number 78 gives
    // (1/8, 1/16, 1/64, 0.5). The fractions are powers of two, so they are exact in float and
    // compare cleanly.
    return {static_cast<float>(i % 7) / 8.0f, static_cast<float>(i % 11) / 16.0f,
            static_cast<float>(i / 77) / 64.0f, 0.5f + static_cast<float>(i % 3) / 8.0f};
}

// A convex quad, not a square, numbered q: corners counter-clockwise in the
// plane z = q, each its own colour of the table.
void quadCorners(int q, float out[4][3]) {
    // The corner offsets span 3 by 2 and the quads sit 4 apart, 1000 to a row, so quad 1234 starts
    // at x 936, y 4, z 1234. Having z equal to q keeps corner positions unique, which checkQuads
    // needs, and lets the frame test read a sheet's number back from z. Each quad's area is 3.75.
    static const float k[4][2] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 2.0f}, {0.5f, 1.5f}};
    for (int c = 0; c < 4; c++) {
        out[c][0] = k[c][0] + 4.0f * static_cast<float>(q % 1000);
        out[c][1] = k[c][1] + 4.0f * static_cast<float>(q / 1000);
        out[c][2] = static_cast<float>(q);
    }
}

// Flattens the recorded draws into one list in drawing order, so a primitive's index does not
// depend on where the layer split its batches. A draw of another kind is reported as a failure but
// its primitives are still included. The optional count covers the draws, not the primitives.
std::vector<std::vector<RecVertex>> primitivesOf(int32_t kind, int* draws = nullptr) {
    std::vector<std::vector<RecVertex>> all;
    int n = 0;
    for (const RecDraw& d : g_draws) {
        EXPECT_EQ(d.kind, kind);
        all.insert(all.end(), d.primitives.begin(), d.primitives.end());
        n++;
    }
    if (draws) *draws = n;
    return all;
}

// Half the cross product of two edges: its length is the triangle's area and its direction the
// facing, so swapping two corners flips the sign. The differences are taken in double to keep
// float cancellation out of the sum.
std::array<double, 3> vectorArea(const float* a, const float* b, const float* c) {
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    return {0.5 * (u[1] * v[2] - u[2] * v[1]), 0.5 * (u[2] * v[0] - u[0] * v[2]), 0.5 * (u[0] * v[1] - u[1] * v[0])};
}

// checkQuads: the triangles drawn are those of the quads given, two a quad,
// in the quads' order: each triangle's corners are three of its quad's with
// their colour entries, it ends on the quad's last corner (GL's provoking
// vertex for a quad), and the quad's two triangles together cover its four
// corners with its area and facing (vector areas sum to the quad's).
::testing::AssertionResult checkQuads(const std::vector<std::vector<RecVertex>>& tris, const std::vector<Quad>& quads) {
    // Finds the quad and corner that a drawn position belongs to. Two quads sharing a position
    // would overwrite each other here, so callers must give corners that are distinct throughout,
    // as quadCorners does.
    std::map<PosKey, std::pair<int, int>> where;
    for (size_t q = 0; q < quads.size(); q++)
        for (int c = 0; c < 4; c++) where[{quads[q][c].pos[0], quads[q][c].pos[1], quads[q][c].pos[2]}] = {int(q), c};
    std::vector<std::string> bad;
    auto fail = [&](const std::string& s) {
        // After six messages a single "..." is added and the rest are dropped, so one systematic
        // error over thousands of quads stays readable.
        if (bad.size() < 6) bad.push_back(s);
        else if (bad.size() == 6) bad.push_back("...");
    };
    if (tris.size() != 2 * quads.size())
        fail(std::to_string(tris.size()) + " triangles for " + std::to_string(quads.size()) + " quads");
    std::vector<int> seen(quads.size(), 0), cornerMask(quads.size(), 0);
    std::vector<std::array<double, 3>> area(quads.size(), {0, 0, 0});
    int lastQuad = 0;
    for (size_t t = 0; t < tris.size(); t++) {
        const auto& tri = tris[t];
        if (tri.size() != 3) {
            fail("triangle " + std::to_string(t) + " has " + std::to_string(tri.size()) + " vertices");
            continue;
        }
        // The first vertex found sets q, and the other two must then lie on the same quad. This
        // catches a triangle stitched together from the corners of neighbouring quads.
        int q = -1, corners[3];
        bool ok = true;
        for (int k = 0; k < 3; k++) {
            auto it = where.find({tri[k].pos[0], tri[k].pos[1], tri[k].pos[2]});
            if (it == where.end() || (q >= 0 && it->second.first != q)) {
                fail("triangle " + std::to_string(t) + " vertex " + std::to_string(k) + " " + str(keyOf(tri[k])) +
                     " is no corner of its quad");
                ok = false;
                break;
            }
            q = it->second.first;
            corners[k] = it->second.second;
            // A wrong colour is reported without rejecting the triangle, so it still counts
            // towards coverage and does not set off a second message about a missing triangle.
            if (!sameVertex(keyOf(tri[k]), keyOf(quads[q][corners[k]])))
                fail("triangle " + std::to_string(t) + " vertex " + std::to_string(k) + " is " + str(keyOf(tri[k])) +
                     ", given " + str(keyOf(quads[q][corners[k]])));
        }
        if (!ok) continue;
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2])
            fail("triangle " + std::to_string(t) + " repeats a corner");
        // Under flat shading GL colours a quad from its fourth vertex and a triangle from its
        // third. A triangle ending on another corner would take that corner's colour, even though
        // it covers the right area.
        if (corners[2] != 3)
            fail("triangle " + std::to_string(t) + " of quad " + std::to_string(q) + " ends on corner " +
                 std::to_string(corners[2]) + ", not the provoking corner 3");
        if (q < lastQuad) fail("triangle " + std::to_string(t) + " of quad " + std::to_string(q) + " out of order");
        lastQuad = q;
        seen[q]++;
        // One bit a corner: triangles 0,1,3 and 1,2,3 give 11 and 14, which combine to 15.
        for (int k = 0; k < 3; k++) cornerMask[q] |= 1 << corners[k];
        const auto a = vectorArea(tri[0].pos, tri[1].pos, tri[2].pos);
        // Signed sums expose overlap and reversed winding. For a quadCorners shape, triangles
        // 0,1,3 and 1,2,3 add 1.5 and 2.25 to the expected 3.75, while reversing the second would
        // leave -0.75.
        for (int i = 0; i < 3; i++) area[q][i] += a[i];
    }
    for (size_t q = 0; q < quads.size(); q++) {
        if (seen[q] != 2) {
            fail("quad " + std::to_string(q) + " drawn as " + std::to_string(seen[q]) + " triangles");
            continue;
        }
        if (cornerMask[q] != 15) fail("quad " + std::to_string(q) + " has a corner in neither triangle");
        // A planar quad's vector area is half the cross product of its diagonals.
        const float* p[4] = {quads[q][0].pos, quads[q][1].pos, quads[q][2].pos, quads[q][3].pos};
        // For a quadCorners shape the diagonals are (3, 2) and (-1.5, 1.5), so the z component is
        // 0.5 * (3 * 1.5 + 2 * 1.5) = 3.75 and the other two are zero.
        const double d1[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
        const double d2[3] = {double(p[3][0]) - p[1][0], double(p[3][1]) - p[1][1], double(p[3][2]) - p[1][2]};
        const double want[3] = {0.5 * (d1[1] * d2[2] - d1[2] * d2[1]), 0.5 * (d1[2] * d2[0] - d1[0] * d2[2]),
                                0.5 * (d1[0] * d2[1] - d1[1] * d2[0])};
        for (int i = 0; i < 3; i++)
            if (std::fabs(area[q][i] - want[i]) > 1e-6 * (1.0 + std::fabs(want[i])))
                fail("quad " + std::to_string(q) + "'s triangles do not cover it (vector area " +
                     std::to_string(area[q][i]) + " against " + std::to_string(want[i]) + ")");
    }
    if (bad.empty()) return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure();
    for (const auto& s : bad) r << s << "\n";
    return r;
}

// checkSegments: the segments drawn are exactly those expected, each as
// often, from its first endpoint to its second, with their colour entries.
::testing::AssertionResult checkSegments(const std::vector<std::vector<RecVertex>>& segs,
                                         const std::vector<Segment>& want) {
    // The wanted segments not yet matched, as a multiset: the map narrows by exact endpoint
    // positions and the list keeps duplicates and differing colours apart. Colours cannot be part
    // of the map key because they are compared with a tolerance. The key is directed, so a segment
    // drawn backwards does not match.
    std::map<std::pair<PosKey, PosKey>, std::vector<std::pair<Key, Key>>> left;
    auto pos = [](const Key& k) { return PosKey{k[0], k[1], k[2]}; };
    for (const auto& s : want) left[{pos(keyOf(s[0])), pos(keyOf(s[1]))}].push_back({keyOf(s[0]), keyOf(s[1])});
    std::vector<std::string> bad;
    for (const auto& s : segs) {
        if (s.size() != 2) {
            bad.push_back("a segment of " + std::to_string(s.size()) + " vertices");
            continue;
        }
        const Key a = keyOf(s[0]), b = keyOf(s[1]);
        // Looking up unwanted endpoints inserts an empty list. That is harmless, since the loop
        // over the leftovers below finds nothing in it to report.
        auto& same = left[{pos(a), pos(b)}];
        auto it = std::find_if(same.begin(), same.end(),
                               [&](const auto& w) { return sameVertex(w.first, a) && sameVertex(w.second, b); });
        if (it != same.end()) {
            // Each match uses up one wanted segment, so drawing a segment twice leaves the second
            // copy with no partner and it is reported as extra.
            same.erase(it);
        } else if (bad.size() < 6) {
            bad.push_back("extra segment " + str(a) + " -> " + str(b));
        }
    }
    // What was never matched is missing. The limit here is twelve against six for extras, so a
    // flood of extra segments still leaves room to show some of the missing ones.
    for (const auto& [k, rest] : left)
        for (const auto& w : rest)
            if (bad.size() < 12) bad.push_back("missing segment " + str(w.first) + " -> " + str(w.second));
    if (segs.size() != want.size())
        bad.push_back(std::to_string(segs.size()) + " segments drawn, " + std::to_string(want.size()) + " expected");
    if (bad.empty()) return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure();
    for (const auto& s : bad) r << s << "\n";
    return r;
}

// loopSegments: GL's segments of a line loop: from each vertex to the next,
// and from the last back to the first; a loop of one vertex has none.
void loopSegments(const std::vector<Given>& loop, std::vector<Segment>& out) {
    // Three vertices give 0-1, 1-2 and 2-0. Two vertices give two segments, there and back, which
    // checkSegments keeps apart by direction.
    if (loop.size() < 2) return;
    for (size_t i = 1; i < loop.size(); i++) out.push_back({loop[i - 1], loop[i]});
    out.push_back({loop.back(), loop.front()});
}

// ---- Quads ------------------------------------------------------------------

// Each glBegin(GL_QUADS): how many quads it completes, then how many vertices
// it leaves over at glEnd.
struct QuadCase {
    const char* name;
    std::vector<std::pair<int, int>> begins;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case by name in
// failure messages, instead of dumping the struct's bytes. It has to stay in the same namespace as
// the type.
void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }

// The last case has leftovers followed by further primitives: the three spare vertices of the
// first glBegin must not join the four of the next one to make a quad out of both.
const QuadCase kQuadCases[] = {
    {"one", {{1, 0}}},
    {"several", {{5, 0}}},
    {"one_left_over", {{2, 1}}},
    {"two_left_over", {{1, 2}}},
    {"only_left_over", {{0, 3}}},
    {"left_over_then_more", {{2, 3}, {1, 1}, {3, 0}}},
};

class Quads : public Layer, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(Quads, TwoTrianglesAQuadEndingOnItsLastCornerAndOpenOnesDropped) {
    glDisable(GL_LIGHTING);
    std::vector<Quad> quads;
    // Both counters run on across the glBegin calls, so that no position is used twice in a test.
    int q = 0, spare = 0;
    for (const auto& [complete, left] : GetParam().begins) {
        glBegin(GL_QUADS);
        for (int i = 0; i < complete; i++, q++) {
            float c[4][3];
            quadCorners(q, c);
            Quad quad;
            for (int k = 0; k < 4; k++) quad[k] = vertex(c[k][0], c[k][1], c[k][2], colourNumber(k).data());
            quads.push_back(quad);
        }
        // Leftover vertices lie at negative x, where quadCorners places nothing. If one were
        // drawn, checkQuads would report a vertex that is no corner of its quad, rather than
        // mistake it for a valid one.
        for (int i = 0; i < left; i++, spare++) vertex(-1.0f - float(spare), 0.0f, -1.0f, colourNumber(9).data());
        glEnd();
    }
    glFlush();
    EXPECT_TRUE(checkQuads(primitivesOf(BATCH_TRIANGLES), quads));
    if (quads.empty()) {
        EXPECT_TRUE(g_draws.empty()) << "an unfinished quad drew something";
    }
}

// The generator names each instance after its case, so the case names must be unique and made only
// of letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Layer, Quads, ::testing::ValuesIn(kQuadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Line loops -------------------------------------------------------------

struct LoopCase {
    const char* name;
    std::vector<int> loops;  // vertices of each loop, in one batch
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

// The case "several" puts a loop of one vertex between longer ones in one batch: it must add no
// segment, nor link its neighbours to each other.
const LoopCase kLoopCases[] = {
    {"one_vertex", {1}},
    {"two_vertices", {2}},
    {"triangle", {3}},
    {"quad", {4}},
    {"seven", {7}},
    {"several", {3, 1, 2, 5, 4}},
};

class Loops : public Layer, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(Loops, SegmentsFromEachVertexToTheNextClosedOnTheFirst) {
    glDisable(GL_LIGHTING);
    std::vector<Segment> want;
    size_t expected = 0;
    for (size_t l = 0; l < GetParam().loops.size(); l++) {
        const int k = GetParam().loops[l];
        std::vector<Given> loop;
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < k; i++)
            loop.push_back(vertex(float(i), float(l), float(i * i), colourNumber(i).data()));
        glEnd();
        loopSegments(loop, want);
        expected += k >= 2 ? k : 0;
    }
    // Checks the test's own expectation before the layer's output is judged by it. For the case
    // "several" the sum is 3 + 0 + 2 + 5 + 4 = 14.
    ASSERT_EQ(want.size(), expected);  // k segments a loop of k >= 2
    glFlush();
    EXPECT_TRUE(checkSegments(primitivesOf(BATCH_LINES), want));
}

INSTANTIATE_TEST_SUITE_P(Layer, Loops, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A frame as varnet draws it ---------------------------------------------

TEST_F(Layer, AFrameIsOneDrawOfAllQuadsThenOneOfAllLines) {
    // One ambient light colour for each group of sheets. Changing it between glBegin blocks
    // changes the lit colour entry, yet the eight groups are still expected to end up in a single
    // draw.
    static const float kGroup[8][4] = {
        {0.8f, 0.8f, 0.8f, 1.0f}, {0.8f, 0.8f, 1.0f, 1.0f}, {0.8f, 1.0f, 0.8f, 1.0f}, {1.0f, 0.8f, 0.8f, 1.0f},
        {1.0f, 1.0f, 0.8f, 1.0f}, {1.0f, 0.8f, 1.0f, 1.0f}, {0.8f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
    };
    // The current colour stays at this zero black for the whole frame, which is what makes the
    // entries returned by vertex with a null colour correct for the outlines.
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 0}, light[4] = {1.0f, 0.8f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glEnable(GL_DEPTH_TEST);
    glColor4fv(black);
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 10.0, 2000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    gluLookAt(300.0, 200.0, 500.0, 0, 0, 0, 0, 1, 0);

    // Group g takes sheets g, g + 8, g + 16 and so on, so groups 0 to 4 have four sheets and
    // groups 5 to 7 have three: 20 + 9 = 29.
    const int sheets = 29;  // groups of 4 and 3 sheets
    std::vector<Quad> quads;
    std::vector<std::vector<Given>> outlines(sheets);
    std::vector<std::array<float, 3>> normals;
    for (int g = 0; g < 8; g++) {
        glLightfv(GL_LIGHT0, GL_AMBIENT, kGroup[g]);
        Given entry = {{0, 0, 0}, {0, 0, 0, 1.0f}, 1.0f};
        // Scene ambient times material ambient, plus the light's ambient times material ambient: a
        // channel of 0.8 gives 0.04 + 0.16 = 0.2 and a channel of 1.0 gives 0.24.
        for (int c = 0; c < 3; c++) entry.rgba[c] = float(0.2 * 0.2 + 0.2 * double(kGroup[g][c]));
        glBegin(GL_QUADS);
        for (int i = g; i < sheets; i += 8) {
            const float n[3] = {float(i) / 29.0f, 1.0f, float(g) / 8.0f};
            // One normal for the whole quad, different for each sheet, so the check below can tell
            // if a triangle carries its neighbour's normal.
            glNormal3fv(n);
            float c[4][3];
            quadCorners(i, c);
            Quad quad;
            for (int k = 0; k < 4; k++) {
                quad[k] = vertex(c[k][0], c[k][1], c[k][2], nullptr);
                std::memcpy(quad[k].rgba, entry.rgba, sizeof entry.rgba);
                quad[k].lit = 1.0f;
            }
            quads.push_back(quad);
            normals.push_back({n[0], n[1], n[2]});
        }
        glEnd();
    }
    // From here the vertices take the current colour instead of a lighting sum, while the lit
    // quads may still be waiting in a batch. They must keep the entries they were given.
    glDisable(GL_LIGHTING);
    std::vector<Segment> lines;
    for (int i = 0; i < sheets; i++) {
        float c[4][3];
        quadCorners(i, c);
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 4; k++) outlines[i].push_back(vertex(c[k][0], c[k][1], c[k][2], nullptr));
        glEnd();
        loopSegments(outlines[i], lines);
    }
    // Lighting comes back on before the flush, so lines still pending must not turn into lit ones.
    glEnable(GL_LIGHTING);
    glFlush();

    ASSERT_EQ(g_clears.size(), 1u);
    EXPECT_EQ(g_clears[0].mask, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0].kind, BATCH_TRIANGLES);
    EXPECT_EQ(g_draws[1].kind, BATCH_LINES);
    EXPECT_TRUE(checkQuads(g_draws[0].primitives, quads));
    // Quads are drawn in the order given at two triangles each, so triangle t belongs to entry t /
    // 2. The entries follow group order, not sheet number.
    for (size_t t = 0; t < g_draws[0].primitives.size() && t / 2 < normals.size(); t++)
        for (const RecVertex& v : g_draws[0].primitives[t])
            for (int i = 0; i < 3; i++) ASSERT_EQ(v.normal[i], normals[t / 2][i]) << "triangle " << t;
    EXPECT_TRUE(checkSegments(g_draws[1].primitives, lines));
    // In the order given: each outline's segments before the next one's.
    int last = -1;
    for (const auto& s : g_draws[1].primitives) {
        // quadCorners puts the sheet's number in z, so the segment itself tells which outline it
        // came from.
        const int sheet = int(s[0].pos[2]);
        EXPECT_GE(sheet, last);
        last = sheet;
    }
    for (const RecDraw& d : g_draws) {
        EXPECT_EQ(d.state.flat, 1.0f);
        EXPECT_EQ(d.state.depthTest, 1.0f);
        EXPECT_EQ(d.state.light0, 1.0f);
        EXPECT_EQ(d.state.normalize, 1.0f);
        const float view[4] = {0, 0, float(kWidth), float(kHeight)};
        for (int i = 0; i < 4; i++) EXPECT_EQ(d.state.viewport[i], view[i]);
    }
}

// ---- Batches that fill --------------------------------------------------------

TEST_F(Layer, QuadsPastOneBatchAreEachDrawnOnce) {
    glDisable(GL_LIGHTING);
    // Seven quads more than BATCH_VERTICES vertices can hold at four a quad, so the layer has to
    // send one full batch and begin another inside a single glBegin.
    const int count = BATCH_VERTICES / 4 + 7;
    std::vector<Quad> quads;
    glBegin(GL_QUADS);
    for (int q = 0; q < count; q++) {
        float c[4][3];
        quadCorners(q, c);
        Quad quad;
        for (int k = 0; k < 4; k++) quad[k] = vertex(c[k][0], c[k][1], c[k][2], colourNumber(k).data());
        quads.push_back(quad);
    }
    glEnd();
    glFlush();
    int draws = 0;
    EXPECT_TRUE(checkQuads(primitivesOf(BATCH_TRIANGLES, &draws), quads));
    // Exactly two, so a layer that flushed needlessly would fail as well. The same four colours
    // recur in each quad, which keeps the test on the vertex limit rather than the palette.
    EXPECT_EQ(draws, 2);
}

// Line loops that straddle a full batch: one long loop, or loops of four
// after a first loop of `lead` vertices, so that the batch fills 1, 2 or 3
// vertices into a loop.
struct FillCase {
    const char* name;
    int lead;      // vertices of a first loop; 0 for none
    int loopSize;  // of the loops after it
    int loops;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

// With a lead of 1 the loops of four start at vertices 1, 5, 9, so a boundary at a multiple of
// four falls three vertices into a loop. Leads of 2 and 3 move it to two and one. The long loops
// must also still close on a first vertex that went out in an earlier batch.
const FillCase kFillCases[] = {
    {"one_long_loop", 0, BATCH_VERTICES + 5, 1},
    {"fills_three_into_a_loop", 1, 4, BATCH_VERTICES / 4 + 3},
    {"fills_two_into_a_loop", 2, 4, BATCH_VERTICES / 4 + 3},
    {"fills_one_into_a_loop", 3, 4, BATCH_VERTICES / 4 + 3},
    {"long_loops", 0, 6007, 5},
};

class Fill : public Layer, public ::testing::WithParamInterface<FillCase> {};

TEST_P(Fill, EverySegmentOfLoopsPastOneBatchIsDrawnOnce) {
    glDisable(GL_LIGHTING);
    const FillCase& c = GetParam();
    std::vector<int> sizes;
    if (c.lead > 0) sizes.push_back(c.lead);
    for (int i = 0; i < c.loops; i++) sizes.push_back(c.loopSize);
    std::vector<Segment> want;
    for (size_t l = 0; l < sizes.size(); l++) {
        std::vector<Given> loop;
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < sizes[l]; i++)
            loop.push_back(vertex(float(i % 4096), float(i / 4096), float(l), colourNumber(i % 4).data()));
        glEnd();
        loopSegments(loop, want);
    }
    glFlush();
    int draws = 0;
    EXPECT_TRUE(checkSegments(primitivesOf(BATCH_LINES, &draws), want));
    // Only proves that the batch did fill, without which the case would test nothing. How many
    // draws it takes is left open.
    EXPECT_GE(draws, 2);
}

INSTANTIATE_TEST_SUITE_P(Layer, Fill, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The palette filling in the middle of a primitive -------------------------

// Vertices of one primitive each in a colour of its own (lighting off), the
// first `lead` sharing one, so that the palette fills at different places
// within a quad; for loops, a loop in another colour comes first, so that the
// long loop's first entry is not the palette's first.
struct PaletteCase {
    const char* name;
    GLenum mode;
    int lead;
    int vertices;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

// The k-th new colour arrives at vertex k + lead - 2 for k of 2 or more, counting vertices from 0,
// so raising the lead by one moves the point where the palette fills one vertex further into a
// quad.
const PaletteCase kPaletteCases[] = {
    {"quads_fill_between_quads", GL_QUADS, 1, 48},
    {"quads_fill_one_into_a_quad", GL_QUADS, 2, 48},
    {"quads_fill_two_into_a_quad", GL_QUADS, 3, 48},
    {"quads_fill_three_into_a_quad", GL_QUADS, 4, 48},
    {"loop", GL_LINE_LOOP, 1, 50},
};

class Palette : public Layer, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(Palette, EveryVertexKeepsTheColourGivenBeforeIt) {
    glDisable(GL_LIGHTING);
    const PaletteCase& c = GetParam();
    std::vector<Segment> want;
    if (c.mode == GL_LINE_LOOP) {
        std::vector<Given> first;
        glBegin(GL_LINE_LOOP);
        // Drawn at z = -1, away from the long loop at z = 0, so that a closing segment joined to
        // the wrong loop's first vertex would show up as extra.
        for (int i = 0; i < 3; i++) first.push_back(vertex(float(i), 0.0f, -1.0f, colourNumber(1000).data()));
        glEnd();
        loopSegments(first, want);
    }
    std::vector<Given> given;
    glBegin(c.mode);
    for (int i = 0; i < c.vertices; i++) {
        // With a lead of 3 the colour numbers run 0, 0, 0, 3, 4, 5 and so on: the shared ones at
        // the front shift the rest without repeating any of them.
        const int colour = i < c.lead ? 0 : i;
        float p[3] = {float(i), float(i * i % 17), 0.0f};
        if (c.mode == GL_QUADS) {
            float corners[4][3];
            quadCorners(i / 4, corners);
            // Vertex i is corner i % 4 of quad i / 4, so the 48 vertices make 12 whole quads. The
            // position worked out above then serves the loop case only.
            std::memcpy(p, corners[i % 4], sizeof p);
        }
        given.push_back(vertex(p[0], p[1], p[2], colourNumber(colour).data()));
    }
    glEnd();
    glFlush();
    int draws = 0;
    const auto prims = primitivesOf(c.mode == GL_QUADS ? BATCH_TRIANGLES : BATCH_LINES, &draws);
    EXPECT_GE(draws, 3);  // more than two palettes' worth of colours
    if (c.mode == GL_QUADS) {
        std::vector<Quad> quads;
        for (size_t i = 0; i + 3 < given.size(); i += 4) quads.push_back({given[i], given[i + 1], given[i + 2], given[i + 3]});
        EXPECT_TRUE(checkQuads(prims, quads));
    } else {
        loopSegments(given, want);
        EXPECT_TRUE(checkSegments(prims, want));
    }
}

INSTANTIATE_TEST_SUITE_P(Layer, Palette, ::testing::ValuesIn(kPaletteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Colour entries -------------------------------------------------------------

// With GL's default material (ambient 0.2, no emission, diffuse alpha 1) and
// light model (scene ambient 0.2), a lit vertex starts from
// e + a_m * a_s + a_m * a_l, the last term only while light 0 is on.
struct EntryCase {
    const char* name;
    bool lighting;
    bool light0;
    // False leaves light 0 at GL's initial ambient of (0, 0, 0, 1). The row's ambient must hold
    // the same value, because the expected sum is computed from it either way.
    bool setAmbient;
    float ambient[4];
    // Must appear in the result only with lighting off. The lit rows set it too, to show that it
    // has no influence there.
    float colour[4];
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

const EntryCase kEntryCases[] = {
    {"lit_default_ambient", true, true, false, {0, 0, 0, 1}, {0.3f, 0.6f, 0.9f, 0.5f}},
    {"lit_group_ambient", true, true, true, {0.8f, 1.0f, 0.8f, 1.0f}, {0.3f, 0.6f, 0.9f, 0.5f}},
    {"lit_odd_ambient", true, true, true, {0.35f, 0.1f, 0.7f, 0.25f}, {0, 0, 0, 0}},
    {"lit_light0_off", true, false, true, {0.8f, 1.0f, 0.8f, 1.0f}, {0.3f, 0.6f, 0.9f, 0.5f}},
    {"unlit", false, true, true, {0.8f, 1.0f, 0.8f, 1.0f}, {0.3f, 0.6f, 0.9f, 0.5f}},
};

class Entries : public Layer, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(Entries, AVertexStartsFromGlsLightingSumOrTheCurrentColour) {
    const EntryCase& c = GetParam();
    // A false flag makes no glDisable call, so these cases also depend on a new context starting
    // with lighting and light 0 off, as GL specifies.
    if (c.lighting) glEnable(GL_LIGHTING);
    if (c.light0) glEnable(GL_LIGHT0);
    if (c.setAmbient) glLightfv(GL_LIGHT0, GL_AMBIENT, c.ambient);
    glColor4fv(c.colour);
    float rgba[4], lit;
    if (c.lighting) {
        // For an ambient of 0.8 this gives 0.04 + 0.16 = 0.2. With light 0 off only the scene's
        // 0.04 remains, whatever ambient the light was given.
        for (int i = 0; i < 3; i++)
            rgba[i] = float(0.0 + 0.2 * 0.2 + (c.light0 ? 0.2 * double(c.ambient[i]) : 0.0));
        // A lit vertex takes its alpha from the material's diffuse alpha, not from the light or
        // the current colour, so the row with a light alpha of 0.25 still expects 1.
        rgba[3] = 1.0f;
        lit = 1.0f;
    } else {
        std::memcpy(rgba, c.colour, sizeof rgba);
        lit = 0.0f;
    }
    glBegin(GL_QUADS);
    float corners[4][3];
    quadCorners(0, corners);
    for (auto& p : corners) glVertex3f(p[0], p[1], p[2]);
    glEnd();
    glFlush();
    ASSERT_EQ(g_draws.size(), 1u);
    ASSERT_EQ(g_draws[0].primitives.size(), 2u);
    for (const auto& tri : g_draws[0].primitives)
        for (const RecVertex& v : tri) {
            for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(v.rgba[i], rgba[i]) << "channel " << i;
            EXPECT_EQ(v.lit, lit);
        }
}

INSTANTIATE_TEST_SUITE_P(Layer, Entries, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Matrices --------------------------------------------------------------------

using M4 = std::array<double, 16>;  // column-major, as GL stores them

M4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Returns a times b with column vectors, so b acts on a vertex first. GL multiplies in the same
// order, current matrix on the left and new one on the right, and the tests pass their arguments
// that way round.
M4 multiply(const M4& a, const M4& b) {
    M4 r{};
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++)
            for (int k = 0; k < 4; k++) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
    return r;
}

// GL 1.1's glFrustum matrix.
M4 frustum(double l, double r, double b, double t, double n, double f) {
    // The symmetric case gives m[0] = 20 / 2 = 10, m[5] = 20 / 1.5 = 13.33, m[10] = -2010 / 1990 =
    // -1.01 and m[14] = -40000 / 1990 = -20.1, with m[8] and m[9] zero.
    M4 m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

// The view matrix built from its rows: the side s = f x up, the true up
// u = s x f and -f, then the eye moved to the origin.
M4 lookAt(const double* e, const double* c, const double* up) {
    // For the along_x case f is (-1, 0, 0), s is (0, 0, -1) and u is (0, 1, 0). The last row's
    // translation comes to -5, which takes the centre at x = -3 to z = -3 - 5 = -8, the distance
    // between the two points.
    double f[3] = {c[0] - e[0], c[1] - e[1], c[2] - e[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= fl;
    // The up vector need be neither of unit length nor at right angles to f, since s is normalised
    // afterwards. It must not be parallel to f: s would then be zero and the division below would
    // fail.
    double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s) v /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    M4 m = identity();
    for (int i = 0; i < 3; i++) {
        m[i * 4 + 0] = s[i];
        m[i * 4 + 1] = u[i];
        m[i * 4 + 2] = -f[i];
    }
    // Reads the rotation back out of m, so the loop above must have filled it first. The
    // translation is minus the rotated eye, which is what sends the eye to the origin.
    for (int row = 0; row < 3; row++) m[12 + row] = -(m[row] * e[0] + m[4 + row] * e[1] + m[8 + row] * e[2]);
    return m;
}

std::array<double, 4> apply(const float* m, const double* v) {
    std::array<double, 4> r{};
    for (int row = 0; row < 4; row++)
        for (int k = 0; k < 4; k++) r[row] += double(m[k * 4 + row]) * v[k];
    return r;
}

// Float rounding of a product of matrices evaluated in double: a few units
// of float's epsilon relative to the largest element.
void expectNear(const float* got, const M4& want, const char* what) {
    // The tolerance follows the largest expected element and applies to the zeros too: for the
    // symmetric frustum it is 8 * 1.2e-7 * 20.1, about 1.9e-5.
    double scale = 0;
    for (double v : want) scale = std::max(scale, std::fabs(v));
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got[i], want[i], 8 * 1.2e-7 * scale) << what << " element " << i << " (column " << i / 4
                                                          << ", row " << i % 4 << ")";
}

// drawOne: one quad, flushed, so that the draw shows the state.
const DrawState* drawOne() {
    // The state pointer refers into g_draws, so it holds only until the next draw or reset. Null
    // means that the flush produced no draw, which callers assert against before they use it.
    float c[4][3];
    quadCorners(0, c);
    glBegin(GL_QUADS);
    for (auto& p : c) glVertex3f(p[0], p[1], p[2]);
    glEnd();
    glFlush();
    return g_draws.empty() ? nullptr : &g_draws.back().state;
}

struct FrustumCase {
    const char* name;
    double v[6];
    bool onAnother;  // multiplied onto a frustum already there
};

void PrintTo(const FrustumCase& c, std::ostream* os) { *os << c.name; }

const FrustumCase kFrustumCases[] = {
    {"symmetric", {-1.0, 1.0, -0.75, 0.75, 10.0, 2000.0}, false},
    {"off_centre", {-0.3, 1.7, -2.0, 0.5, 0.25, 9.5}, false},
    {"onto_another", {-0.3, 1.7, -2.0, 0.5, 0.25, 9.5}, true},
};

class Frustum : public Layer, public ::testing::WithParamInterface<FrustumCase> {};

TEST_P(Frustum, IsGlsMatrixMultipliedOntoTheCurrentOne) {
    const FrustumCase& c = GetParam();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    M4 want = identity();
    if (c.onAnother) {
        glFrustum(-1.0, 1.0, -0.75, 0.75, 10.0, 2000.0);
        // The expected product starts from the first frustum, so a layer that replaced the current
        // matrix instead of multiplying onto it would fail this case.
        want = frustum(-1.0, 1.0, -0.75, 0.75, 10.0, 2000.0);
    }
    glFrustum(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
    want = multiply(want, frustum(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]));
    glMatrixMode(GL_MODELVIEW);
    const DrawState* d = drawOne();
    ASSERT_NE(d, nullptr);
    expectNear(d->projection, want, "projection");
    // Shows that glFrustum went to the projection alone and that switching the matrix mode altered
    // neither matrix.
    expectNear(d->modelview, identity(), "model-view");
}

INSTANTIATE_TEST_SUITE_P(Layer, Frustum, ::testing::ValuesIn(kFrustumCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LookCase {
    const char* name;
    double eye[3], centre[3], up[3];
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

// The slanted_up case has an up vector that is not of unit length. In steeply_down the view
// direction is almost parallel to up, so the side vector is only about 0.01 long before it is
// normalised and a missing normalisation would show clearly.
const LookCase kLookCases[] = {
    {"orbit", {640.0 * std::sin(0.7), 320.0 * 0.4, 640.0 * std::cos(0.7)}, {0, 0, 0}, {0, 1, 0}},
    {"along_x", {5, 0, 0}, {-3, 0, 0}, {0, 1, 0}},
    {"slanted_up", {1, 2, 3}, {-4, 0.5, 2}, {0, 1, 1}},
    {"steeply_down", {0, 10, 0.1}, {0, 0, 0}, {0, 1, 0}},
};

class LookAt : public Layer, public ::testing::WithParamInterface<LookCase> {};

TEST_P(LookAt, TakesTheEyeToTheOriginAndTheCentreDownMinusZ) {
    const LookCase& c = GetParam();
    gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0], c.up[1], c.up[2]);
    const DrawState* d = drawOne();
    ASSERT_NE(d, nullptr);
    const float* m = d->modelview;
    expectNear(m, lookAt(c.eye, c.centre, c.up), "model-view");
    double reach = 1.0;
    for (int i = 0; i < 3; i++) reach += std::fabs(c.eye[i]) + std::fabs(c.centre[i]);
    // The allowed error grows with the coordinates, because the translation is made of products of
    // that size. For along_x the reach is 1 + 5 + 3 = 9 and the tolerance about 1.7e-5.
    const double tol = 16 * 1.2e-7 * reach;
    const double e[4] = {c.eye[0], c.eye[1], c.eye[2], 1};
    const double ce[4] = {c.centre[0], c.centre[1], c.centre[2], 1};
    // The zero w makes this a direction, so the matrix turns it without adding the translation.
    const double up[4] = {c.up[0], c.up[1], c.up[2], 0};
    const double dist = std::sqrt((ce[0] - e[0]) * (ce[0] - e[0]) + (ce[1] - e[1]) * (ce[1] - e[1]) +
                                  (ce[2] - e[2]) * (ce[2] - e[2]));
    const auto eo = apply(m, e), co = apply(m, ce), uo = apply(m, up);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(eo[i], 0.0, tol) << "eye, coordinate " << i;
    EXPECT_NEAR(co[0], 0.0, tol);
    EXPECT_NEAR(co[1], 0.0, tol);
    EXPECT_NEAR(co[2], -dist, tol);
    EXPECT_NEAR(uo[0], 0.0, 1e-6) << "up leaves the y-z plane";
    EXPECT_GT(uo[1], 0.0) << "up points down";
    // The rows must be of unit length and at right angles to each other, so the view only turns
    // and moves the scene, without scaling or shearing it.
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            double dot = 0;
            for (int k = 0; k < 3; k++) dot += double(m[k * 4 + a]) * m[k * 4 + b];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-6) << "rows " << a << " and " << b;
        }
}

INSTANTIATE_TEST_SUITE_P(Layer, LookAt, ::testing::ValuesIn(kLookCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LightCase {
    const char* name;
    bool look;  // a gluLookAt before glLightfv(GL_POSITION)
    float position[4];
};

void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }

const LightCase kLightCases[] = {
    {"identity", false, {1.0f, 0.8f, 1.0f, 1.0f}},
    {"after_look", true, {1.0f, 0.8f, 1.0f, 1.0f}},
    {"direction_after_look", true, {-2.0f, 0.5f, 3.0f, 0.0f}},
};

class Light : public Layer, public ::testing::WithParamInterface<LightCase> {};

TEST_P(Light, PositionIsInEyeCoordinatesOfItsTimeAndALaterLookDoesNotMoveIt) {
    const LightCase& c = GetParam();
    const double eye[3] = {40, 25, -60}, centre[3] = {1, 2, 3}, up[3] = {0, 1, 0};
    // Follows the model-view matrix in force when the light's position is given. The expected
    // position uses this one, not the matrix that the draw ends up with.
    M4 mv = identity();
    if (c.look) {
        gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up[0], up[1], up[2]);
        mv = lookAt(eye, centre, up);
    }
    glLightfv(GL_LIGHT0, GL_POSITION, c.position);
    // Changes the model-view after the light is placed. If the layer kept the raw position and
    // transformed it only when drawing, this would move the light.
    gluLookAt(-7, 3, 9, 0, 0, 0, 0, 1, 0);
    const DrawState* d = drawOne();
    ASSERT_NE(d, nullptr);
    double scale = 1;
    for (int row = 0; row < 4; row++) {
        double want = 0;
        for (int k = 0; k < 4; k++) want += mv[k * 4 + row] * c.position[k];
        scale = std::max(scale, std::fabs(want));
    }
    for (int row = 0; row < 4; row++) {
        double want = 0;
        for (int k = 0; k < 4; k++) want += mv[k * 4 + row] * c.position[k];
        // The bound is about 1.9e-4 times the scale. It is wide because the eye is tens of units
        // away, so matrix terms of that size, each rounded to float, can cancel down to a small
        // coordinate.
        EXPECT_NEAR(d->lightPosition[row], want, 16 * 1.2e-7 * 100 * scale) << "coordinate " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Layer, Light, ::testing::ValuesIn(kLightCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The normal matrix is the inverse transpose N of the model-view's upper 3x3
// A: N^T A = I, in a 4x4 with nothing else but 1 in the corner.
struct NormalCase {
    const char* name;
    bool look;
    bool frustum;  // multiplied onto the model-view: a 3x3 neither orthogonal nor symmetric
};

void PrintTo(const NormalCase& c, std::ostream* os) { *os << c.name; }

const NormalCase kNormalCases[] = {
    {"identity", false, false},
    {"look", true, false},
    {"look_and_frustum", true, true},
};

class Normals : public Layer, public ::testing::WithParamInterface<NormalCase> {};

TEST_P(Normals, MatrixIsTheInverseTransposeOfTheModelViews3x3) {
    const NormalCase& c = GetParam();
    if (c.look) gluLookAt(3, -2, 7, 0.5, 1, -1, 0.2, 1, 0.1);
    // The matrix mode is still the model-view, GL's initial one, so this frustum lands there. For
    // a pure rotation the inverse transpose is the matrix itself, so only this case can tell the
    // two apart.
    if (c.frustum) glFrustum(-0.3, 1.7, -2.0, 0.5, 0.25, 9.5);
    const DrawState* d = drawOne();
    ASSERT_NE(d, nullptr);
    const float* a = d->modelview;
    const float* n = d->normalMatrix;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double sum = 0;  // (N^T A)_ij = sum_k N_ki A_kj
            for (int k = 0; k < 3; k++) sum += double(n[i * 4 + k]) * a[j * 4 + k];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-5) << "(N^T A) " << i << "," << j;
        }
    for (int i = 0; i < 3; i++) {
        // A stray translation or fourth row would slip past the 3x3 product above, so the
        // remaining elements are checked exactly.
        EXPECT_EQ(n[i * 4 + 3], 0.0f);
        EXPECT_EQ(n[12 + i], 0.0f);
    }
    EXPECT_EQ(n[15], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Layer, Normals, ::testing::ValuesIn(kNormalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Calls GL ignores between glBegin and glEnd -----------------------------------

struct IgnoredCase {
    const char* name;
    std::function<void()> call;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

// Each call would leave a trace in script's output if it took effect: in a draw's state or
// vertices, in the number of draws, or in the clears.
const IgnoredCase kIgnoredCases[] = {
    {"matrix_mode", [] { glMatrixMode(GL_PROJECTION); }},
    {"load_identity", [] { glLoadIdentity(); }},
    {"frustum", [] { glFrustum(-1, 1, -1, 1, 1, 3); }},
    {"look_at", [] { gluLookAt(1, 1, 1, 0, 0, 0, 0, 1, 0); }},
    {"enable_normalize", [] { glEnable(GL_NORMALIZE); }},
    {"enable_depth_test", [] { glEnable(GL_DEPTH_TEST); }},
    {"disable_lighting", [] { glDisable(GL_LIGHTING); }},
    {"disable_light0", [] { glDisable(GL_LIGHT0); }},
    {"shade_flat", [] { glShadeModel(GL_FLAT); }},
    {"light_ambient", [] { const float v[4] = {1, 0, 0, 1}; glLightfv(GL_LIGHT0, GL_AMBIENT, v); }},
    {"light_diffuse", [] { const float v[4] = {0, 1, 0, 1}; glLightfv(GL_LIGHT0, GL_DIFFUSE, v); }},
    {"light_position", [] { const float v[4] = {5, 5, 5, 1}; glLightfv(GL_LIGHT0, GL_POSITION, v); }},
    {"viewport", [] { glViewport(1, 2, 30, 40); }},
    {"clear_colour", [] { glClearColor(0.5f, 0.25f, 0.125f, 1.0f); }},
    {"clear", [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }},
    {"flush", [] { glFlush(); }},
    {"begin", [] { glBegin(GL_LINE_LOOP); }},
};

// script: a lit frame whose first primitive has `call` in its middle; after
// it, calls whose effect shows whether the state changed (a look that goes to
// whichever matrix is current, a second primitive, a clear in the clear colour).
void script(const std::function<void()>& call) {
    // Starts from a new context and loads no identity, so the matrices must still be at their
    // initial values. For that reason the test makes a new context before the second run.
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glFrustum(-1.0, 1.0, -0.75, 0.75, 10.0, 2000.0);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(30, 20, 50, 0, 0, 0, 0, 1, 0);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    float c[4][3];
    glBegin(GL_QUADS);
    for (int q = 0; q < 2; q++) {
        quadCorners(q, c);
        for (int k = 0; k < 4; k++) {
            // Two vertices into the first quad, so a call that wrongly ended or restarted the
            // primitive would spoil its corners. An empty function skips the call, which gives the
            // plain run to compare with.
            if (q == 0 && k == 2 && call) call();
            glVertex3f(c[k][0], c[k][1], c[k][2]);
        }
    }
    glEnd();
    gluLookAt(1, 2, 3, 0, 0, 0, 0, 1, 0);
    glBegin(GL_QUADS);
    quadCorners(2, c);
    for (auto& p : c) glVertex3f(p[0], p[1], p[2]);
    glEnd();
    glFlush();
    glClear(GL_COLOR_BUFFER_BIT);
}

class Ignored : public Layer, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(Ignored, BetweenBeginAndEndChangesNothing) {
    script(nullptr);
    // Copies are needed, because resetPage empties the recording before the second run.
    const std::vector<RecDraw> plain = g_draws;
    const std::vector<RecClear> plainClears = g_clears;
    // The look between the two primitives changes the model-view matrix, so the first has to be
    // drawn with the old one before the second begins.
    ASSERT_EQ(plain.size(), 2u);
    resetPage();
    glInitContext(kWidth, kHeight);
    script(GetParam().call);
    ASSERT_EQ(g_draws.size(), plain.size());
    for (size_t i = 0; i < plain.size(); i++) {
        const RecDraw& a = plain[i];
        const RecDraw& b = g_draws[i];
        EXPECT_EQ(b.kind, a.kind);
        // Compares the bytes of the members declared before paletteCount, so a new state member
        // must be placed ahead of it to be covered. The palette is left out here; its effect is
        // checked through each vertex's colour below.
        EXPECT_EQ(std::memcmp(&a.state, &b.state, offsetof(DrawState, paletteCount)), 0)
            << "draw " << i << "'s state differs";
        ASSERT_EQ(b.primitives.size(), a.primitives.size()) << "draw " << i;
        for (size_t p = 0; p < a.primitives.size(); p++) {
            ASSERT_EQ(b.primitives[p].size(), a.primitives[p].size());
            for (size_t k = 0; k < a.primitives[p].size(); k++)
                EXPECT_EQ(keyOf(b.primitives[p][k]), keyOf(a.primitives[p][k])) << "draw " << i << " primitive " << p;
        }
    }
    // Catches a glClear between glBegin and glEnd that got through, as an extra record, and a
    // glClearColor that did, as another colour in the final clear.
    ASSERT_EQ(g_clears.size(), plainClears.size());
    for (size_t i = 0; i < g_clears.size(); i++) {
        EXPECT_EQ(g_clears[i].mask, plainClears[i].mask);
        for (int k = 0; k < 4; k++) EXPECT_EQ(g_clears[i].colour[k], plainClears[i].colour[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(Layer, Ignored, ::testing::ValuesIn(kIgnoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What the page reports ------------------------------------------------------

TEST_F(Layer, MaxViewportDimsAreWhatThePageReports) {
    // The unequal pairs show up swapped sides or one side reported twice. The values are set after
    // the context was made and changed from round to round, so the answer must follow the page and
    // not a copy kept from the start.
    const int32_t kDims[][2] = {{16384, 16384}, {4096, 8192}, {32767, 1}};
    for (const auto& dims : kDims) {
        g_pageMaxViewport[0] = dims[0];
        g_pageMaxViewport[1] = dims[1];
        GLint got[3] = {-1, -1, -7};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, got);
        EXPECT_EQ(got[0], dims[0]);
        EXPECT_EQ(got[1], dims[1]);
        EXPECT_EQ(got[2], -7) << "written past the two dimensions";
    }
}

}  // namespace
