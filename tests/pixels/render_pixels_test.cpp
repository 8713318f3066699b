// The frame renderer in a real window: what onDisplay puts on the screen,
// read back pixel by pixel. Expected colours come from the fixed-function
// lighting equation worked out here from the render state the program sets
// up; positions on the screen come from projecting the sheets in the test.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) clash with names in GoogleTest, so the
// X headers come after it.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "render/render.h"
#include "scene/orient.h"
#include "scene/sheets.h"

namespace {

// ---------------------------------------------------------------------------
// One window for the whole program, opened the way start-up opens it.

constexpr int REQUESTED_SIZE = 200;

int g_reshapedW = 0;
int g_reshapedH = 0;
bool g_shown = false;
bool g_frontReadable = false;

void ignoreDisplay() {}
void noteReshape(int w, int h) {
    g_reshapedW = w;
    g_reshapedH = h;
}
void noteStatus(int state) {
    if (state != GLUT_HIDDEN) g_shown = true;
}

// The window's pixels as the X server shows them, bottom row first like GL's
// window coordinates. Reading the window itself rather than a GL buffer
// checks the picture that reached the screen after the swap.
std::vector<uint8_t> readWindow(int w, int h) {
    glFinish();
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    XSync(display, False);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return rgb;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const unsigned long pixel = XGetPixel(image, x, h - 1 - y);
            uint8_t* out = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = static_cast<uint8_t>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    }
    XDestroyImage(image);
    return rgb;
}

class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static char arg0[] = "render_gl_tests";
        static char* argv[] = {arg0, nullptr};
        int argc = 1;
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(REQUESTED_SIZE, REQUESTED_SIZE);
        glutInitWindowPosition(0, 0);
        glutSetWindow(glutCreateWindow("varnet"));
        // The toolkit wants a display callback; the tests call onDisplay
        // themselves so that each frame is drawn exactly when they ask.
        glutDisplayFunc(ignoreDisplay);
        glutReshapeFunc(noteReshape);
        glutWindowStatusFunc(noteStatus);

        initRenderState();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

        // Let the server map and expose the window before anything is drawn:
        // pixels of an unmapped window are not owned and read back as junk.
        for (int i = 0; i < 400 && !(g_shown && g_reshapedW > 0); i++) {
            glutMainLoopEvent();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int i = 0; i < 5; i++) glutMainLoopEvent();

        // Probe: a swapped clear colour must read back from the front buffer,
        // or no picture the renderer shows could be checked.
        glClearColor(0.0f, 1.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glutSwapBuffers();
        const std::vector<uint8_t> shown = readWindow(g_reshapedW, g_reshapedH);
        const uint8_t* probe = &shown[(static_cast<size_t>(g_reshapedH / 2) * g_reshapedW + g_reshapedW / 2) * 3];
        g_frontReadable = probe[0] == 0 && probe[1] == 255 && probe[2] == 0;
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
};

[[maybe_unused]] ::testing::Environment* const kWindow =
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

// ---------------------------------------------------------------------------
// The test's own geometry: orientation, camera and projection.

struct D3 {
    double x, y, z;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(double k, D3 a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 unit(D3 a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

const double kPi = std::atan2(0.0, -1.0);
const D3 kBase[4] = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};

// Corner k of a sheet turned by pitch about x and then by yaw about y.
D3 cornerOf(int pitch, int yaw, int k) {
    const double a = pitch * kPi / 64, b = yaw * kPi / 64;
    const D3 c = kBase[k];
    return {std::cos(b) * c.x + std::cos(a) * std::sin(b) * c.z, -std::sin(a) * c.z,
            -std::sin(b) * c.x + std::cos(a) * std::cos(b) * c.z};
}
// The lighting normal handed to GL: the turn's middle column.
D3 normalOf(int pitch, int yaw) {
    const double a = pitch * kPi / 64, b = yaw * kPi / 64;
    return {-std::sin(a) * std::sin(b), std::cos(a), std::sin(a) * std::cos(b)};
}

D3 toD3(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 toVec3(D3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// The orbiting camera and its look-at frame: s to the right, u up, f forward.
struct Camera {
    float angle;
    float height;
    D3 eye() const {
        return {640.0 * std::sin(double(angle)), 320.0 * double(height), 640.0 * std::cos(double(angle))};
    }
    D3 forward() const { return unit(D3{0, 0, 0} - eye()); }
    D3 right() const { return unit(cross(forward(), D3{0, 1, 0})); }
    D3 up() const { return cross(right(), forward()); }
    // World point to eye coordinates (the look-at matrix).
    D3 toEye(D3 p) const {
        const D3 d = p - eye();
        return {dot(right(), d), dot(up(), d), -dot(forward(), d)};
    }
    D3 dirToEye(D3 n) const { return {dot(right(), n), dot(up(), n), -dot(forward(), n)}; }
};

struct Px {
    double x, y;  // window coordinates, origin bottom left, pixel centres at .5
};

// Perspective projection with the near plane at 10 and the shorter window
// side spanning -1..1 there.
Px project(const Camera& cam, D3 world) {
    const D3 e = cam.toEye(world);
    const double nx = 10.0 * e.x / -e.z / double(g_frustumX);
    const double ny = 10.0 * e.y / -e.z / double(g_frustumY);
    return {(nx + 1.0) * 0.5 * g_winW, (ny + 1.0) * 0.5 * g_winH};
}

// The eight group colours, for sheet index mod 8.
const double kGroup[8][3] = {
    {0.8, 0.8, 0.8}, {0.8, 0.8, 1.0}, {0.8, 1.0, 0.8}, {1.0, 0.8, 0.8},
    {1.0, 1.0, 0.8}, {1.0, 0.8, 1.0}, {0.8, 1.0, 1.0}, {1.0, 1.0, 1.0},
};

// N.L at the quad's last vertex, the one whose colour flat shading keeps.
double diffuseFactor(const Camera& cam, const Sheet& s) {
    const D3 v = cam.toEye(toD3(s.pos) + cornerOf(s.pitch, s.yaw, 3));
    const D3 n = unit(cam.dirToEye(normalOf(s.pitch, s.yaw)));
    const D3 l = unit(D3{1.0, 0.8, 1.0} - v);
    return std::max(dot(n, l), 0.0);
}

// Fixed-function lighting with default material and light model: scene
// ambient 0.2 * 0.2, light ambient (the group colour) * 0.2, diffuse
// N.L * 1 * 0.8, no specular since the material's is 0; clamped, in 8 bits.
std::array<double, 3> expectedColour(const Camera& cam, int index, const Sheet& s) {
    const double nl = diffuseFactor(cam, s);
    std::array<double, 3> out{};
    for (int c = 0; c < 3; c++) {
        const double v = 0.2 * 0.2 + kGroup[index % 8][c] * 0.2 + nl * 0.8;
        out[c] = std::clamp(v, 0.0, 1.0) * 255.0;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reading the picture back.

struct Rgb {
    int r, g, b;
};
std::string str(Rgb p) {
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
}
std::string str(const std::array<double, 3>& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f,%.1f,%.1f)", c[0], c[1], c[2]);
    return buf;
}
bool isBlack(Rgb p) { return p.r == 0 && p.g == 0 && p.b == 0; }
bool near(Rgb p, const std::array<double, 3>& c, double tol) {
    return std::abs(p.r - c[0]) <= tol && std::abs(p.g - c[1]) <= tol && std::abs(p.b - c[2]) <= tol;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
    Rgb at(Px p) const { return at(static_cast<int>(p.x), static_cast<int>(p.y)); }
};

// One frame through onDisplay, then the window read back as shown.
Picture drawFrame() {
    onDisplay();
    Picture pic;
    pic.w = g_winW;
    pic.h = g_winH;
    pic.rgb = readWindow(pic.w, pic.h);
    return pic;
}

// Screen rectangle that holds a sheet, widened by a pixel for rasterisation.
struct Box {
    double x0, y0, x1, y1;
    bool holds(int x, int y) const {
        return x + 0.5 >= x0 && x + 0.5 <= x1 && y + 0.5 >= y0 && y + 0.5 <= y1;
    }
};
Box boxOf(const Camera& cam, const Sheet& s) {
    Box b{1e9, 1e9, -1e9, -1e9};
    for (int k = 0; k < 4; k++) {
        const Px p = project(cam, toD3(s.pos) + cornerOf(s.pitch, s.yaw, k));
        b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    }
    return {b.x0 - 1.5, b.y0 - 1.5, b.x1 + 1.5, b.y1 + 1.5};
}
bool insideWindow(const Box& b) { return b.x0 >= 0 && b.y0 >= 0 && b.x1 <= g_winW && b.y1 <= g_winH; }

// Every pixel outside the given boxes must be the clear colour.
void expectBlackOutside(const Picture& pic, const std::vector<Box>& boxes, const std::string& label) {
    int wrong = 0;
    std::string first;
    for (int y = 0; y < pic.h; y++) {
        for (int x = 0; x < pic.w; x++) {
            bool covered = false;
            for (const Box& b : boxes) covered = covered || b.holds(x, y);
            if (covered || isBlack(pic.at(x, y))) continue;
            if (wrong++ == 0) first = "(" + std::to_string(x) + "," + std::to_string(y) + ") = " + str(pic.at(x, y));
        }
    }
    EXPECT_EQ(wrong, 0) << label << ": pixels away from the drawn sheets are not black, first at " << first;
}

// ---------------------------------------------------------------------------

class RenderPixels : public ::testing::Test {
protected:
    void SetUp() override {
        g_pi = static_cast<float>(std::atan2(0.0, -1.0));
        buildOrientTable();
        ASSERT_GT(g_reshapedW, 0) << "the window was never shown";
        ASSERT_TRUE(g_frontReadable) << "a swapped clear colour did not reach the window";
        setExtents(g_reshapedW, g_reshapedH);
        g_outline = 0;
        g_activeCount = 0;
        setCamera({0.0f, 0.0f});
    }

    // Sets the camera and parks every sheet of both pools behind the eye,
    // where the near plane clips it away whatever else is drawn.
    void setCamera(Camera cam) {
        cam_ = cam;
        g_camAngle = cam.angle;
        g_camHeight = cam.height;
        for (int i = 0; i < SHEET_COUNT; i++) {
            park(g_sheets[i]);
            park(g_ghosts[i]);
        }
    }
    void park(Sheet& s) const {
        s = Sheet{};
        s.pos = toVec3(cam_.eye() - 100.0 * cam_.forward());
    }

    // Puts a sheet `dist` ahead of the eye, `dx` to the right and `dy` up.
    void place(Sheet& s, double dist, double dx, double dy, int pitch, int yaw) const {
        s = Sheet{};
        s.pos = toVec3(cam_.eye() + dist * cam_.forward() + dx * cam_.right() + dy * cam_.up());
        s.pitch = s.basePitch = pitch;
        s.yaw = s.baseYaw = yaw;
    }

    Camera cam_{};
};

// Two sheets side by side, each showing its own group's lit colour; the rest
// of the window stays the clear colour.
TEST_F(RenderPixels, SheetsShowTheirGroupsLitColourOnBlack) {
    struct Case {
        const char* name;
        Camera cam;
        int pitch, yaw;
        int left, right;  // sheet indices; their groups differ in colour
        int activeCount;
    };
    const Case cases[] = {
        {"eye on +z, groups 0 and 1", {0.0f, 0.0f}, 32, 16, 0, 1, 2},
        {"orbiting, raised eye, groups 3 and 6", {2.0f, 0.5f}, 40, 104, 11, 14, 16},
        {"low eye, groups 5 and 2", {-1.0f, -0.75f}, 28, 36, 5, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCamera(c.cam);
        place(g_sheets[c.left], 200.0, -9.0, 0.0, c.pitch, c.yaw);
        place(g_sheets[c.right], 200.0, 9.0, 0.0, c.pitch, c.yaw);
        g_activeCount = c.activeCount;

        const int idx[2] = {c.left, c.right};
        std::array<double, 3> want[2];
        std::vector<Box> boxes;
        for (int k = 0; k < 2; k++) {
            const Sheet& s = g_sheets[idx[k]];
            const double nl = diffuseFactor(cam_, s);
            // Keep N.L clear of 0 and of the clamp, so that the colour
            // depends on the light's direction and on the group alike.
            ASSERT_GT(nl, 0.2) << "sheet " << idx[k];
            ASSERT_LT(nl, 0.9) << "sheet " << idx[k];
            want[k] = expectedColour(cam_, idx[k], s);
            boxes.push_back(boxOf(cam_, s));
            ASSERT_TRUE(insideWindow(boxes.back())) << "sheet " << idx[k];
        }
        double apart = 0;
        for (int ch = 0; ch < 3; ch++) apart = std::max(apart, std::abs(want[0][ch] - want[1][ch]));
        ASSERT_GT(apart, 6.0) << "the two groups must be told apart";

        const Picture pic = drawFrame();
        for (int k = 0; k < 2; k++) {
            const Sheet& s = g_sheets[idx[k]];
            const Px centre = project(cam_, toD3(s.pos));
            const Rgb got = pic.at(centre);
            EXPECT_TRUE(near(got, want[k], 2.0))
                << "sheet " << idx[k] << " (group " << idx[k] % 8 << ", pitch " << s.pitch << ", yaw " << s.yaw
                << ") at pixel (" << int(centre.x) << "," << int(centre.y) << "): expected " << str(want[k])
                << ", got " << str(got);
        }
        expectBlackOutside(pic, boxes, c.name);
    }
}

// With the outline pass on, a nearer sheet's edge over a farther sheet of
// another group is a black line between the two colours; with it off the two
// colours meet directly. The frame without outline comes second, so it also
// shows that lighting is back on after the outline pass.
TEST_F(RenderPixels, OutlineIsBlackLineBetweenColours) {
    setCamera({0.0f, 0.0f});
    // Sheet 1 (group 1) straight ahead; sheet 0 (group 0) nearer and to the
    // right, so its left edge crosses sheet 1's interior. The nearer sheet is
    // in the earlier batch, so only the depth test keeps it in front. Turned
    // by yaw 16, its left edge is its nearest part: the line along it is
    // never behind its own quad, so it shows on whichever side of the edge
    // its pixels fall.
    place(g_sheets[1], 170.0, 0.0, 0.0, 32, 16);
    place(g_sheets[0], 150.0, 5.0, 0.0, 32, 16);
    g_activeCount = 2;

    const Sheet& nearS = g_sheets[0];
    const Sheet& farS = g_sheets[1];
    const std::array<double, 3> nearWant = expectedColour(cam_, 0, nearS);
    const std::array<double, 3> farWant = expectedColour(cam_, 1, farS);
    // The crossing edge runs from corner 0 to corner 1 of the nearer sheet.
    const Px edgeA = project(cam_, toD3(nearS.pos) + cornerOf(nearS.pitch, nearS.yaw, 0));
    const Px edgeB = project(cam_, toD3(nearS.pos) + cornerOf(nearS.pitch, nearS.yaw, 1));
    auto edgeXAt = [&](int row) {
        const double t = (row + 0.5 - edgeA.y) / (edgeB.y - edgeA.y);
        return edgeA.x + t * (edgeB.x - edgeA.x);
    };
    const int nearX = static_cast<int>(project(cam_, toD3(nearS.pos)).x);
    const int farX = static_cast<int>(project(cam_, toD3(farS.pos)).x);
    ASSERT_LT(farX + 3, nearX);

    // Rows through the middle half of the nearer sheet's height.
    const Box nb = boxOf(cam_, nearS);
    const int rowLo = static_cast<int>(nb.y0 + 0.25 * (nb.y1 - nb.y0));
    const int rowHi = static_cast<int>(nb.y0 + 0.75 * (nb.y1 - nb.y0));

    for (int outline : {1, 0}) {
        SCOPED_TRACE("g_outline = " + std::to_string(outline));
        g_outline = outline;
        const Picture pic = drawFrame();

        EXPECT_TRUE(near(pic.at(nearX, (rowLo + rowHi) / 2), nearWant, 2.0))
            << "nearer sheet: expected " << str(nearWant) << ", got " << str(pic.at(nearX, (rowLo + rowHi) / 2));
        EXPECT_TRUE(near(pic.at(farX, (rowLo + rowHi) / 2), farWant, 2.0))
            << "farther sheet: expected " << str(farWant) << ", got " << str(pic.at(farX, (rowLo + rowHi) / 2));

        for (int y = rowLo; y <= rowHi; y++) {
            // Walk from the farther sheet's centre to the nearer one's: the
            // farther colour, what lies between, then the nearer colour.
            int lastFar = -1, firstNear = -1;
            for (int x = farX; x <= nearX && firstNear < 0; x++) {
                const Rgb p = pic.at(x, y);
                if (near(p, farWant, 3.0)) lastFar = x;
                if (near(p, nearWant, 3.0)) firstNear = x;
            }
            ASSERT_GE(lastFar, 0) << "row " << y << ": no pixel of the farther sheet";
            ASSERT_GT(firstNear, lastFar) << "row " << y << ": no pixel of the nearer sheet";
            // The colours change where the nearer sheet's edge lies.
            const double edgeX = edgeXAt(y);
            EXPECT_TRUE(lastFar + 0.5 < edgeX + 1.5 && firstNear + 0.5 > edgeX - 1.5)
                << "row " << y << ": colours change between x " << lastFar << " and " << firstNear
                << ", the nearer sheet's edge is at x " << edgeX;
            std::string between;
            bool allBlack = true;
            for (int x = lastFar + 1; x < firstNear; x++) {
                between += str(pic.at(x, y));
                allBlack = allBlack && isBlack(pic.at(x, y));
            }
            if (outline) {
                EXPECT_TRUE(firstNear - lastFar > 1 && allBlack)
                    << "row " << y << ": between the colours at x " << lastFar << " and " << firstNear
                    << " expected a black line, got [" << between << "]";
            } else {
                EXPECT_EQ(firstNear, lastFar + 1) << "row " << y << ": expected the colours to meet, got [" << between
                                                  << "] between x " << lastFar << " and " << firstNear;
            }
            if (HasFailure()) break;  // one faulty row tells it; the rest repeat it
        }
    }
}

// Ghosts and live sheets from g_activeCount on are never drawn, even where
// they would be in plain view.
TEST_F(RenderPixels, OnlyActiveLiveSheetsAreDrawn) {
    setCamera({0.5f, 0.25f});
    // A 3 x 3 grid of places facing the camera (pitch 32 turns the square
    // upright; with yaw chosen by the orbit angle it faces the eye closely).
    struct Slot {
        bool ghost;
        int index;
        double dx, dy;
    };
    const Slot slots[] = {
        {false, 0, -14, 12},  {false, 1, 0, 12},     // drawn
        {false, 2, 14, 12},                           // the first index not drawn
        {false, 8, -14, 0},                           // in the batch of sheet 0
        {false, SHEET_COUNT - 1, 0, 0},               // the last live sheet
        {true, 0, 14, 0},     {true, 1, -14, -12},   {true, 7, 0, -12},  // ghosts
        {true, SHEET_COUNT - 1, 14, -12},
    };
    const int yaw = static_cast<int>(std::lround(double(cam_.angle) * 64 / kPi));
    auto poolOf = [](const Slot& s) -> Sheet& { return s.ghost ? g_ghosts[s.index] : g_sheets[s.index]; };
    auto label = [](const Slot& s) {
        return std::string(s.ghost ? "ghost " : "live sheet ") + std::to_string(s.index);
    };
    for (const Slot& s : slots) place(poolOf(s), 200.0, s.dx, s.dy, 32, yaw);

    g_activeCount = 2;
    {
        const Picture pic = drawFrame();
        std::vector<Box> drawn;
        for (const Slot& s : slots) {
            const Sheet& sh = poolOf(s);
            const Rgb got = pic.at(project(cam_, toD3(sh.pos)));
            if (!s.ghost && s.index < g_activeCount) {
                drawn.push_back(boxOf(cam_, sh));
                EXPECT_TRUE(near(got, expectedColour(cam_, s.index, sh), 2.0))
                    << label(s) << ": expected " << str(expectedColour(cam_, s.index, sh)) << ", got " << str(got);
            } else {
                EXPECT_TRUE(isBlack(got)) << label(s) << " with g_activeCount 2 was drawn: " << str(got);
            }
        }
        expectBlackOutside(pic, drawn, "g_activeCount 2");
    }

    // Control: the same places taken by live sheets and all of them drawn,
    // so every place is known to show a sheet when one is drawn there.
    const int spare[] = {3, 4, 5, 6};  // parked live sheets, not in any slot
    int next = 0;
    for (const Slot& s : slots)
        if (s.ghost) g_sheets[spare[next++]] = g_ghosts[s.index];
    g_activeCount = SHEET_COUNT;
    const Picture pic = drawFrame();
    for (const Slot& s : slots) {
        const Rgb got = pic.at(project(cam_, toD3(poolOf(s).pos)));
        EXPECT_FALSE(isBlack(got)) << "control frame, all sheets drawn: nothing shown at the place of " << label(s);
    }
}

}  // namespace
