// onDisplay against the recording stand-in: the exact GL calls of one frame,
// the colour batches, the outline pass, the camera and what is never drawn.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "render/render.h"
#include "scene/orient.h"
#include "scene/sheets.h"
#include "support/recording_gl.h"

namespace {

using rec::Call;

// The pastel of each colour group (each channel the float nearest 0.8, or 1).
const float kExpectedColours[8][4] = {
    {0.8f, 0.8f, 0.8f, 1.0f}, {0.8f, 0.8f, 1.0f, 1.0f}, {0.8f, 1.0f, 0.8f, 1.0f},
    {1.0f, 0.8f, 0.8f, 1.0f}, {1.0f, 1.0f, 0.8f, 1.0f}, {1.0f, 0.8f, 1.0f, 1.0f},
    {0.8f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
};

bool is(const Call& c, const char* name) { return c.name == name; }
// The single argument is compared as a number with the mode, so glBegin(GL_QUADS) and
// glBegin(GL_LINE_LOOP) can be told apart in the log. The size check comes before the element
// access, so a call recorded without arguments gives false instead of reading past the end.
bool isBegin(const Call& c, GLenum mode) { return is(c, "glBegin") && c.args.size() == 1 && c.args[0] == mode; }
bool isCap(const Call& c, const char* name, GLenum cap) {
    return is(c, name) && c.args.size() == 1 && c.args[0] == cap;
}

// Corner k of sheet s as the renderer must emit it: table corner plus pos,
// each component one float addition.
Call vertexOf(const Sheet& s, int k) {
    const Vec3& c = g_orient[s.pitch][s.yaw].corner[k];
    // The sums are held in float before they go into the call, so they carry float rounding.
    // Adding in double would leave different low bits for fractional positions, and an exact
    // comparison with the log would then fail.
    const float x = c.x + s.pos.x;
    const float y = c.y + s.pos.y;
    const float z = c.z + s.pos.z;
    return Call{"glVertex3f", {x, y, z}};
}

// The whole frame for the current globals, written out step by step.
std::vector<Call> expectedFrame() {
    // Everything here is read from the globals at the moment of the call, so sheets, camera,
    // window and outline must be set first. The orientation table must also be built, since the
    // vertices and normals come from it.
    std::vector<Call> e;
    auto add = [&e](const char* name, std::vector<double> args) { e.push_back(Call{name, std::move(args)}); };
    add("glDrawBuffer", {GL_BACK});
    add("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT});
    add("glViewport", {0, 0, double(g_winW), double(g_winH)});
    add("glMatrixMode", {GL_PROJECTION});
    add("glLoadIdentity", {});
    // The frustum is symmetric about the view axis: for 800x600 it spans about -1.333 to 1.333
    // across and -1 to 1 up, with the near plane at 10 and the far plane at 2000.
    add("glFrustum", {-double(g_frustumX), double(g_frustumX), -double(g_frustumY), double(g_frustumY), 10, 2000});
    add("glMatrixMode", {GL_MODELVIEW});
    add("glLoadIdentity", {});
    // OpenGL transforms a light position by the modelview matrix in force when it is set. Placed
    // after the identity load and before gluLookAt, the light stays fixed relative to the eye
    // while the camera orbits; after gluLookAt it would be fixed in the scene instead.
    add("glLightfv", {GL_LIGHT0, GL_POSITION, 1.0f, 0.8f, 1.0f, 1.0f});
    add("glLightfv", {GL_LIGHT0, GL_SPOT_DIRECTION, 0.8f, 1.0f, 1.0f});
    // Widening the angle first selects the double versions of sin and cos; the float versions
    // would round differently. Angle 0 puts the eye at (0, y, 640), and height 0.5 gives y = 160.
    const double angle = g_camAngle;
    add("gluLookAt", {640.0 * std::sin(angle), 320.0 * double(g_camHeight), 640.0 * std::cos(angle), 0, 0, 0, 0,
                      1, 0});
    // One pass over the active sheets per colour group. With 10 active sheets, group 0 takes
    // sheets 0 and 8, group 1 takes 1 and 9, and the other groups take one each.
    for (int g = 0; g < 8; g++) {
        const float* c = kExpectedColours[g];
        // The ambient colour has to precede glBegin, because glLightfv is not allowed between
        // glBegin and glEnd. That is why the sheets are drawn group by group rather than in plain
        // index order.
        add("glLightfv", {GL_LIGHT0, GL_AMBIENT, c[0], c[1], c[2], c[3]});
        add("glBegin", {GL_QUADS});
        for (int i = 0; i < g_activeCount; i++) {
            if (i % 8 != g) continue;
            const Sheet& s = g_sheets[i];
            const Vec3& n = g_orient[s.pitch][s.yaw].normal;
            add("glNormal3fv", {n.x, n.y, n.z});
            for (int k = 0; k < 4; k++) e.push_back(vertexOf(s, k));
        }
        // The end is expected outside the sheet loop, so a group without sheets still yields an
        // ambient change and an empty begin/end pair.
        add("glEnd", {});
    }
    // Outlines follow plain index order, not the colour groups, with one line loop per sheet.
    // Lighting goes off once around the whole pass and must come back on, or the next frame's
    // quads would be drawn unlit.
    if (g_outline != 0) {
        add("glDisable", {GL_LIGHTING});
        for (int i = 0; i < g_activeCount; i++) {
            add("glBegin", {GL_LINE_LOOP});
            for (int k = 0; k < 4; k++) e.push_back(vertexOf(g_sheets[i], k));
            add("glEnd", {});
        }
        add("glEnable", {GL_LIGHTING});
    }
    add("glutSwapBuffers", {});
    add("glFlush", {});
    return e;
}

// Sheets with fractional positions and orientations that vary from sheet to
// sheet, so a swapped sheet, corner or component shows up in the log. All
// positions stay within 400 of the origin on every axis.
constexpr double kActiveReach = 400.0 + 8.0;  // position plus the longest corner offset
// The position cycles of 11, 13 and 7 share no factor, so a position repeats only after 1001
// sheets. x runs from -300.25 to 314.75, y from -80 to 125.5 and z from -36.5 to 250. Only the
// first count sheets are touched; the rest keep their far-away places.
void placeActive(int count) {
    for (int i = 0; i < count; i++) {
        Sheet& s = g_sheets[i];
        s.pos = {-300.25f + 61.5f * float(i % 11), 17.125f * float(i % 13) - 80.0f, 250.0f - 47.75f * float(i % 7)};
        // The remainder keeps pitch and yaw valid as indices into the orientation table, whatever
        // the sheet number.
        s.pitch = (i * 37 + 3) % ORIENT_STEPS;
        s.yaw = (i * 53 + 11) % ORIENT_STEPS;
    }
}

// Far outside the box: no vertex of an active sheet comes near these.
constexpr float kInactiveX = 5000.0f;
// Ghosts sit at y = 9000 and inactive sheets at y = -5000, so the coordinates of a stray vertex
// tell which array it came from.
constexpr float kGhostX = 9000.0f;

// Puts the globals into a known state with no active sheets. Tests that loop over cases call SetUp
// again for each one, so nothing set by an earlier case carries over.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pi = static_cast<float>(std::atan2(0.0, -1.0));
        buildOrientTable();
        // Zeroing first gives every sheet pitch 0 and yaw 0, a valid table entry, before the loop
        // moves them all out of the way. A test then places the sheets it activates.
        std::memset(g_sheets, 0, sizeof g_sheets);
        for (int i = 0; i < SHEET_COUNT; i++) {
            g_sheets[i].pos = {kInactiveX + float(i), -kInactiveX, kInactiveX};
            g_ghosts[i] = Sheet{};
            g_ghosts[i].pos = {kGhostX + float(i), kGhostX, -kGhostX};
            g_ghosts[i].pitch = (i * 5) % ORIENT_STEPS;
            g_ghosts[i].yaw = (i * 7) % ORIENT_STEPS;
        }
        g_activeCount = 0;
        g_winW = 800;
        g_winH = 600;
        g_frustumX = static_cast<float>(800.0 / 600.0);
        g_frustumY = 1.0f;
        g_camAngle = 0.0f;
        g_camHeight = 0.0f;
        g_outline = 0;
        // Starting the scale at the current second keeps the millisecond readings small, since
        // they count from here.
        g_startSec = readWallTime().sec;
        g_nowMs = 0;
        g_prevMs = 0;
        rec::clearCalls();
    }

    // Runs one display and returns its log.
    const std::vector<Call>& draw() {
        // Clearing first limits the log to one frame. The result is a reference, not a copy, so it
        // is good only until the log is next cleared or added to.
        rec::clearCalls();
        onDisplay();
        return rec::calls();
    }
};

// --- The whole frame -------------------------------------------------------

struct FrameCase {
    int count;
    int outline;
    float camAngle;
    float camHeight;
    int winW, winH;
    // These are given by hand rather than derived from the window: the shorter side is 1 and the
    // longer side is the ratio, so 1024x256 has 4 and 1.
    float frustumX, frustumY;
};

TEST_F(FrameTest, WholeCallSequenceFollowsTheFrameAlgorithm) {
    const float wide = static_cast<float>(800.0 / 600.0);
    const FrameCase cases[] = {
        {3, 0, 0.0f, 0.0f, 800, 600, wide, 1.0f},        // groups 3..7 empty
        {10, 1, 1.25f, -0.75f, 600, 800, 1.0f, wide},    // groups 0 and 1 hold two
        {10, 0, 4.5f, 0.3f, 640, 640, 1.0f, 1.0f},
        {5, 1, -0.6f, 1.0f, 1024, 256, 4.0f, 1.0f},
    };
    for (const FrameCase& c : cases) {
        SetUp();
        placeActive(c.count);
        g_activeCount = c.count;
        g_outline = c.outline;
        g_camAngle = c.camAngle;
        g_camHeight = c.camHeight;
        g_winW = c.winW;
        g_winH = c.winH;
        g_frustumX = c.frustumX;
        g_frustumY = c.frustumY;
        // The expectation is built before the display runs. If onDisplay changed a sheet or the
        // camera, the expected frame would still describe the values set above.
        const std::vector<Call> expected = expectedFrame();
        const std::string diff = rec::firstDifference(expected, draw());
        EXPECT_EQ(diff, "") << "count " << c.count << ", outline " << c.outline << ", angle " << c.camAngle
                            << ", height " << c.camHeight << ", window " << c.winW << "x" << c.winH;
    }
}

TEST_F(FrameTest, DisplaySamplesTheClockFirst) {
    g_activeCount = 3;
    g_nowMs = 123456;
    // The clock is read on both sides of the display, so the time onDisplay samples must lie
    // between the two readings. No fixed tolerance is needed, however slow the machine is.
    const WallTime before = readWallTime();
    const std::vector<Call>& log = draw();
    const WallTime after = readWallTime();
    EXPECT_EQ(g_prevMs, 123456) << "g_prevMs must take the g_nowMs of before the display";
    // g_nowMs is the wall clock on the scale started at g_startSec.
    const int64_t lo = int64_t(before.sec - g_startSec) * 1000 + before.ms;
    // With g_startSec at 100, a reading of 101 s and 20 ms becomes 1020. Widening to 64 bits
    // before the multiplication avoids overflow.
    const int64_t hi = int64_t(after.sec - g_startSec) * 1000 + after.ms;
    EXPECT_GE(g_nowMs, lo);
    EXPECT_LE(g_nowMs, hi);
    // Stops the test here on an empty log, because front() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(rec::describe(log.front()), rec::describe(Call{"glDrawBuffer", {GL_BACK}}));
}

// --- Colour batches --------------------------------------------------------

// One colour batch as found in the log: its ambient colour and the sheets it
// drew, recovered from the first vertex of each quad.
struct Batch {
    std::vector<double> ambient;
    std::vector<int> sheets;
    int normals = 0;
    int vertices = 0;
};

// Sheets at pitch 0, yaw 0 and x = 20 * i: corner 0 then lies at x = 20 * i - 5.
void placeInARow(int count) {
    for (int i = 0; i < count; i++) {
        g_sheets[i].pos = {20.0f * float(i), 0.0f, 0.0f};
        g_sheets[i].pitch = 0;
        g_sheets[i].yaw = 0;
    }
}

// Each ambient change opens a batch, and the inner scan reads up to the next glEnd. An ambient
// change not followed directly by glBegin(GL_QUADS) still yields a batch, with zero counts, so a
// missing begin shows up as wrong sizes.
std::vector<Batch> quadBatches(const std::vector<Call>& log) {
    std::vector<Batch> batches;
    for (size_t i = 0; i < log.size(); i++) {
        // The second argument names the light parameter, which filters out the position and spot
        // direction calls of the same frame.
        if (!(is(log[i], "glLightfv") && log[i].args[1] == GL_AMBIENT)) continue;
        Batch b;
        b.ambient.assign(log[i].args.begin() + 2, log[i].args.end());
        size_t j = i + 1;
        if (j < log.size() && isBegin(log[j], GL_QUADS)) {
            for (j++; j < log.size() && !is(log[j], "glEnd"); j++) {
                if (is(log[j], "glNormal3fv")) {
                    b.normals++;
                    // Undoes the layout of placeInARow: a first vertex at x = 55 gives (55 + 5) /
                    // 20 = sheet 3. This works only for sheets placed that way, and only if the
                    // normal comes directly before corner 0.
                    if (j + 1 < log.size() && is(log[j + 1], "glVertex3f"))
                        b.sheets.push_back(int(std::lround((log[j + 1].args[0] + 5.0) / 20.0)));
                }
                if (is(log[j], "glVertex3f")) b.vertices++;
            }
        }
        batches.push_back(b);
    }
    return batches;
}

TEST_F(FrameTest, SheetsAreBatchedByIndexModEight) {
    const struct {
        int count;
        int sizes[8];
    } cases[] = {
        {512, {64, 64, 64, 64, 64, 64, 64, 64}},
        {130, {17, 17, 16, 16, 16, 16, 16, 16}},
        {3, {1, 1, 1, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SetUp();
        placeInARow(c.count);
        g_activeCount = c.count;
        const std::vector<Batch> batches = quadBatches(draw());
        // Must stop the test on failure, since the loop below indexes all eight batches.
        ASSERT_EQ(batches.size(), 8u) << "count " << c.count << ": one ambient change per colour group";
        for (int g = 0; g < 8; g++) {
            const Batch& b = batches[g];
            const std::vector<double> colour(kExpectedColours[g], kExpectedColours[g] + 4);
            EXPECT_EQ(b.ambient, colour) << "count " << c.count << ", group " << g;
            EXPECT_EQ(b.normals, c.sizes[g]) << "count " << c.count << ", group " << g;
            EXPECT_EQ(b.vertices, 4 * c.sizes[g]) << "count " << c.count << ", group " << g;
            std::vector<int> members;
            // For 130 sheets, group 1 expects 1, 9, and so on up to 129, which makes 17 members.
            // The comparison covers order as well as membership.
            for (int i = g; i < c.count; i += 8) members.push_back(i);
            EXPECT_EQ(b.sheets, members) << "count " << c.count << ", group " << g
                                         << ": sheets i with i mod 8 == g, in increasing order";
        }
        // Every group opens and closes its batch, even an empty one.
        int quadBegins = 0;
        // Counts begins over the whole log, so it also catches a quad batch that no ambient change
        // introduced, which quadBatches would not see.
        for (const Call& call : rec::calls()) quadBegins += isBegin(call, GL_QUADS) ? 1 : 0;
        EXPECT_EQ(quadBegins, 8) << "count " << c.count;
    }
}

// --- One known sheet -------------------------------------------------------

TEST_F(FrameTest, KnownSheetNormalAndCorners) {
    g_activeCount = 1;
    g_outline = 1;
    // An unrotated sheet lies flat with corners 5 away in x and z, so the expected values are 100
    // ± 5 and -50 ± 5. Being plain numbers, they check the orientation table too, which vertexOf
    // takes as given.
    g_sheets[0].pos = {100.0f, 0.0f, -50.0f};
    g_sheets[0].pitch = 0;
    g_sheets[0].yaw = 0;
    const std::vector<Call> corners = {
        {"glVertex3f", {95, 0, -55}},
        {"glVertex3f", {95, 0, -45}},
        {"glVertex3f", {105, 0, -45}},
        {"glVertex3f", {105, 0, -55}},
    };
    std::vector<Call> quad = {{"glBegin", {GL_QUADS}}, {"glNormal3fv", {0, 1, 0}}};
    quad.insert(quad.end(), corners.begin(), corners.end());
    quad.push_back({"glEnd", {}});
    std::vector<Call> loop = {{"glBegin", {GL_LINE_LOOP}}};
    loop.insert(loop.end(), corners.begin(), corners.end());
    loop.push_back({"glEnd", {}});

    const std::vector<Call>& log = draw();
    // Group 0 is the batch right after the first ambient change.
    size_t at = 0;
    while (at < log.size() && !(is(log[at], "glLightfv") && log[at].args[1] == GL_AMBIENT)) at++;
    // The quad is copied from at + 1, so at + size must be strictly below the log length. The
    // check also fails when no ambient change was found, as at then equals the length.
    ASSERT_LT(at + quad.size(), log.size());
    EXPECT_EQ(rec::firstDifference(quad, std::vector<Call>(log.begin() + at + 1, log.begin() + at + 1 + quad.size())),
              "")
        << "quad of the sheet at (100, 0, -50)";
    size_t lineAt = 0;
    while (lineAt < log.size() && !isBegin(log[lineAt], GL_LINE_LOOP)) lineAt++;
    // The loop's own glBegin is at lineAt and is part of the copy, so here the sum may equal the
    // log length.
    ASSERT_LE(lineAt + loop.size(), log.size()) << "no line loop with the outline on";
    EXPECT_EQ(rec::firstDifference(loop, std::vector<Call>(log.begin() + lineAt, log.begin() + lineAt + loop.size())),
              "")
        << "outline of the sheet at (100, 0, -50)";
}

// --- Outline pass ----------------------------------------------------------

TEST_F(FrameTest, OutlinePassAtFullCount) {
    for (int outline : {0, 1}) {
        SetUp();
        placeActive(SHEET_COUNT);
        g_activeCount = SHEET_COUNT;
        g_outline = outline;
        const std::vector<Call>& log = draw();

        size_t lastQuadEnd = 0, disable = 0, enable = 0, swap = 0;
        int disables = 0, enables = 0, loops = 0, loopNormals = 0;
        bool inQuads = false, inLoop = false;
        std::vector<Call> loopVertices;
        for (size_t i = 0; i < log.size(); i++) {
            const Call& c = log[i];
            if (isBegin(c, GL_QUADS)) inQuads = true;
            if (isBegin(c, GL_LINE_LOOP)) {
                inLoop = true;
                loops++;
            }
            if (is(c, "glEnd")) {
                // glEnd does not say which primitive it closes, so the flags decide. Only ends of
                // quad batches move this index, which leaves it at the last one before the outline
                // pass.
                if (inQuads) lastQuadEnd = i;
                inQuads = inLoop = false;
            }
            if (inLoop && is(c, "glVertex3f")) loopVertices.push_back(c);
            if (inLoop && is(c, "glNormal3fv")) loopNormals++;
            if (is(c, "glDisable")) {
                disables++;
                disable = i;
            }
            if (is(c, "glEnable")) {
                enables++;
                enable = i;
            }
            if (is(c, "glutSwapBuffers")) swap = i;
        }
        if (outline == 0) {
            EXPECT_EQ(disables, 0) << "lighting stays on without the outline pass";
            EXPECT_EQ(enables, 0);
            EXPECT_EQ(loops, 0) << "no line is drawn without the outline pass";
            continue;
        }
        ASSERT_EQ(disables, 1);
        ASSERT_EQ(enables, 1);
        EXPECT_TRUE(isCap(log[disable], "glDisable", GL_LIGHTING)) << rec::describe(log[disable]);
        EXPECT_TRUE(isCap(log[enable], "glEnable", GL_LIGHTING)) << rec::describe(log[enable]);
        EXPECT_EQ(disable, lastQuadEnd + 1) << "lighting goes off right after the last quad batch";
        EXPECT_EQ(enable + 1, swap) << "lighting is back on right before the swap";
        EXPECT_EQ(loops, SHEET_COUNT);
        EXPECT_EQ(loopNormals, 0) << "line loops carry no normal";
        // The size has to be right before the loop below indexes the vertices. Entry 4 * i + k is
        // corner k of sheet i, so the check also fixes the loops to index order.
        ASSERT_EQ(loopVertices.size(), size_t(4 * SHEET_COUNT));
        for (int i = 0; i < SHEET_COUNT; i++)
            for (int k = 0; k < 4; k++) {
                const Call want = vertexOf(g_sheets[i], k);
                ASSERT_EQ(loopVertices[4 * i + k], want)
                    << "loop " << i << " corner " << k << ": expected " << rec::describe(want) << ", recorded "
                    << rec::describe(loopVertices[4 * i + k]);
            }
    }
}

// --- Camera ----------------------------------------------------------------

TEST_F(FrameTest, EyeOrbitsTheOrigin) {
    const float halfPi = static_cast<float>(std::atan2(0.0, -1.0) / 2.0);
    const float pi = static_cast<float>(std::atan2(0.0, -1.0));
    const struct {
        float angle;
        float height;
    } cases[] = {{0.0f, 0.0f}, {halfPi, 0.5f}, {pi, -1.0f}, {-halfPi, 1.0f}, {2.0f, 0.25f}};
    for (const auto& c : cases) {
        SetUp();
        g_activeCount = 1;
        g_camAngle = c.angle;
        g_camHeight = c.height;
        const Call want{"gluLookAt",
                        {640.0 * std::sin(double(c.angle)), 320.0 * double(c.height),
                         640.0 * std::cos(double(c.angle)), 0, 0, 0, 0, 1, 0}};
        // Collects every gluLookAt of the frame, so a second camera call fails the size check
        // instead of going unnoticed.
        std::vector<Call> looks;
        for (const Call& call : draw())
            if (is(call, "gluLookAt")) looks.push_back(call);
        ASSERT_EQ(looks.size(), 1u) << "angle " << c.angle;
        EXPECT_EQ(looks[0], want) << "angle " << c.angle << ", height " << c.height << ": expected "
                                  << rec::describe(want) << ", recorded " << rec::describe(looks[0]);
    }
    // The two named positions, as plain numbers.
    SetUp();
    g_activeCount = 1;
    draw();
    bool seen = false;
    for (const Call& call : rec::calls())
        if (is(call, "gluLookAt")) {
            // Without this flag the loop would pass silently if the frame held no gluLookAt at
            // all.
            seen = true;
            EXPECT_EQ(call, (Call{"gluLookAt", {0, 0, 640, 0, 0, 0, 0, 1, 0}})) << rec::describe(call);
        }
    EXPECT_TRUE(seen);
    g_camAngle = halfPi;
    g_camHeight = 0.5f;
    draw();
    for (const Call& call : rec::calls())
        if (is(call, "gluLookAt")) {
            // The float nearest to half pi is off by about 4.4e-8, so the cosine leaves z near 640
            // * 4.4e-8 = 2.8e-5, within the 1e-4 allowed. The error in x is far smaller, and y is
            // exact because 320 * 0.5 has no rounding.
            EXPECT_NEAR(call.args[0], 640.0, 1e-9);
            EXPECT_EQ(call.args[1], 160.0);
            EXPECT_NEAR(call.args[2], 0.0, 1e-4);
        }
}

// --- What is never drawn ---------------------------------------------------

TEST_F(FrameTest, GhostsAndInactiveSheetsAreNeverDrawn) {
    for (int count : {130, 2047}) {
        SetUp();
        placeActive(count);
        g_activeCount = count;
        g_outline = 1;
        int vertices = 0;
        for (const Call& c : draw()) {
            if (!is(c, "glVertex3f")) continue;
            vertices++;
            // Every component is checked, not just x. Active sheets stay below 408 in size on each
            // axis, while the parked ones are thousands away.
            for (double v : c.args)
                ASSERT_LT(std::fabs(v), kActiveReach)
                    << "count " << count << ": vertex " << rec::describe(c)
                    << " belongs to an inactive sheet or a ghost";
        }
        // The exact total shows that no active sheet was skipped either: 130 sheets give 1040
        // vertices.
        EXPECT_EQ(vertices, 8 * count) << "count " << count << ": four per quad, four per loop";
    }
}

}  // namespace
