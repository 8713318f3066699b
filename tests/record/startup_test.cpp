// startUp against the recording stand-in: the exact calls into the toolkit
// and GL for each kind of -geometry option, the command line handed to
// glutInit unchanged, the callbacks registered, the GL's viewport limit taken
// once the window exists and handed to the window manager as the window's
// largest size, and the one line said about an unusable size.
#include <GL/gl.h>
#include <GL/glut.h>
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None, Bool) would trip over.
#include <X11/Xutil.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "render/render.h"
#include "support/recording_gl.h"

namespace {

using rec::Call;

constexpr int SCREEN_W = 1280;
constexpr int SCREEN_H = 1024;
constexpr int LIMIT_W = 8192;
constexpr int LIMIT_H = 4096;
constexpr int SIDE = 300;  // the toolkit's default window size

struct StartCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    std::vector<Call> fix;          // the calls between glutInit and glutInitDisplayMode
    const char* badValue;           // the value the stderr line names; nullptr: nothing said
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const auto& a : c.args) *os << " '" << a << "'";
}

const Call kDefaultSize = {"glutInitWindowSize", {SIDE, SIDE}};
const Call kScreenW = {"glutGet", {GLUT_SCREEN_WIDTH}};
const Call kScreenH = {"glutGet", {GLUT_SCREEN_HEIGHT}};
Call position(int x, int y) { return {"glutInitWindowPosition", {double(x), double(y)}}; }

const StartCase kCases[] = {
    // Nothing to mend: the start-up calls stay those without any option.
    {"NoOption", {}, {}, nullptr},
    {"FullGeometry", {"-geometry", "200x150+10+20"}, {}, nullptr},
    {"LargestSize", {"-geometry", "16384x16384"}, {}, nullptr},
    {"SmallestSizeFromCorner", {"-geometry", "1x1-0-0"}, {}, nullptr},
    {"LastOneIsFull", {"-geometry", "+10+10", "-geometry", "200x150"}, {}, nullptr},
    {"ValueMissing", {"-geometry"}, {}, nullptr},
    {"OtherArguments", {"stray", "--geometry", "0x0", "-geom", "0x0", "-iconic"}, {}, nullptr},
    // A position without a size: the default size, and the position worked
    // out again where it counts from the right or bottom edge.
    {"PositionOnly", {"-geometry", "+10+10"}, {kDefaultSize}, nullptr},
    {"AfterDisplay", {"-display", ":5", "-geometry", "+10+10"}, {kDefaultSize}, nullptr},
    {"LastOneIsPosition", {"-geometry", "200x150", "-geometry", "+10+10"}, {kDefaultSize}, nullptr},
    {"FromBottomRight", {"-geometry", "-5-5"},
     {kDefaultSize, kScreenW, kScreenH, position(SCREEN_W - 5 - SIDE, SCREEN_H - 5 - SIDE)}, nullptr},
    {"FromRight", {"-geometry", "-0+40"}, {kDefaultSize, kScreenW, position(SCREEN_W - SIDE, 40)}, nullptr},
    {"FromBottom", {"-geometry", "+40-0"}, {kDefaultSize, kScreenH, position(40, SCREEN_H - SIDE)}, nullptr},
    {"OnlyX", {"-geometry", "-20"}, {kDefaultSize}, nullptr},
    // An unusable size: one line, the default size, the position kept.
    {"Unreadable", {"-geometry", "banana"}, {kDefaultSize}, "banana"},
    {"Empty", {"-geometry", ""}, {kDefaultSize}, ""},
    {"Zero", {"-geometry", "0x0+30+40"}, {kDefaultSize}, "0x0+30+40"},
    {"ZeroWide", {"-geometry", "0x10"}, {kDefaultSize}, "0x10"},
    {"OneTooTall", {"-geometry", "10x16385"}, {kDefaultSize}, "10x16385"},
    {"TooLargeFromCorner", {"-geometry", "32767x32767-10-10"},
     {kDefaultSize, kScreenW, kScreenH, position(SCREEN_W - 10 - SIDE, SCREEN_H - 10 - SIDE)}, "32767x32767-10-10"},
    {"HeightOnly", {"-geometry", "x100"}, {kDefaultSize}, "x100"},
    {"WidthOnly", {"-geometry", "100+10+10"}, {kDefaultSize}, "100+10+10"},
    {"LastOneIsBad", {"-geometry", "200x150", "-geometry", "99999999x99999999"}, {kDefaultSize}, "99999999x99999999"},
};

// Without an X window behind the GL, start-up asks for the current display,
// finds none and sets no size hint.
const std::vector<Call> kNoWindowHint = {{"glXGetCurrentDisplay", {}}};

// The calls of a start-up with the given calls after glutInit and, once the
// viewport limit is known, the given calls that hint it.
std::vector<Call> expectedStart(int argc, const std::vector<Call>& fix,
                                const std::vector<Call>& hint = kNoWindowHint) {
    std::vector<Call> e = {{"glutInit", {double(argc)}}};
    e.insert(e.end(), fix.begin(), fix.end());
    const std::vector<Call> window = {
        {"glutInitDisplayMode", {GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH}},
        {"glutCreateWindow", rec::text("varnet")},
        {"glutSetWindow", {rec::WINDOW_ID}},
        {"glGetIntegerv", {GL_MAX_VIEWPORT_DIMS}},
    };
    e.insert(e.end(), window.begin(), window.end());
    e.insert(e.end(), hint.begin(), hint.end());
    const std::vector<Call> rest = {
        {"glutDisplayFunc", {}},
        {"glutIdleFunc", {}},
        {"glutReshapeFunc", {}},
        {"glutKeyboardFunc", {}},
        {"glLightfv", {GL_LIGHT0, GL_SPECULAR, 1, 1, 1, 1}},
        {"glEnable", {GL_DEPTH_TEST}},
        {"glColor4fv", {0, 0, 0, 0}},
        {"glShadeModel", {GL_FLAT}},
        {"glEnable", {GL_LIGHT0}},
        {"glLightfv", {GL_LIGHT0, GL_DIFFUSE, 1, 1, 1, 1}},
        {"glEnable", {GL_NORMALIZE}},
        {"glEnable", {GL_LIGHTING}},
        {"glClearColor", {0, 0, 0, 0}},
    };
    e.insert(e.end(), rest.begin(), rest.end());
    return e;
}

class StartUpTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUpTest, CallsForTheGeometryOption) {
    const StartCase& c = GetParam();
    rec::setScreenSize(SCREEN_W, SCREEN_H);
    rec::setViewLimit(LIMIT_W, LIMIT_H);
    rec::registered() = rec::Registered{};
    rec::setCurrentWindow(false);
    g_maxViewW = 0;
    g_maxViewH = 0;
    rec::clearCalls();

    std::vector<std::string> strings = {"varnet"};
    strings.insert(strings.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(strings.size());

    ::testing::internal::CaptureStderr();
    startUp(&argc, argv.data());
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(rec::firstDifference(expectedStart(static_cast<int>(strings.size()), c.fix), rec::calls()), "");
    const rec::Registered& r = rec::registered();
    EXPECT_EQ(r.initArgv, argv.data()) << "glutInit gets the program's own argv";
    EXPECT_EQ(r.initArgs, strings) << "the command line reaches glutInit unchanged";
    EXPECT_EQ(r.display, &onDisplay);
    EXPECT_EQ(r.idle, &onIdle);
    EXPECT_EQ(r.reshape, &onReshape);
    EXPECT_EQ(r.keyboard, &onKeyboard);
    EXPECT_EQ(g_maxViewW, LIMIT_W) << "the viewport limit the GL reported";
    EXPECT_EQ(g_maxViewH, LIMIT_H) << "the viewport limit the GL reported";

    if (c.badValue == nullptr) {
        EXPECT_EQ(err, "");
    } else {
        ASSERT_FALSE(err.empty()) << "an unusable size must be reported";
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line, ending the output: \"" << err << "\"";
        EXPECT_NE(err.find(std::string("\"") + c.badValue + "\""), std::string::npos)
            << "the line names the value \"" << c.badValue << "\": " << err;
        EXPECT_NE(err.find("default size 300x300"), std::string::npos) << "the line says what is used: " << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometry, StartUpTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// With the toolkit's X window current, start-up reads the window's size hints
// and writes them back with the viewport limit as the largest size; every
// other hint the toolkit set stays as it was, and nothing else is called.
struct HintCase {
    const char* name;
    std::vector<double> found;  // the hints on the window (see rec::setWindowHints); empty: none
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

const HintCase kHintCases[] = {
    // What the toolkit sets for -geometry 200x150+10+20.
    {"UserSizeAndPosition", {USPosition | USSize, 10, 20, 200, 150, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // Every field in use, a larger maximum among them: only the maximum changes.
    {"EveryHintLargerMaximum",
     {USSize | PPosition | PMinSize | PMaxSize | PResizeInc | PAspect | PBaseSize | PWinGravity, 5, 6, 640, 480, 50,
      40, 30000, 30000, 2, 3, 1, 2, 3, 1, 8, 9, SouthEastGravity}},
    // A smaller maximum than the limit is raised to it as well: the limit is
    // what the GL draws, the only bound the program sets.
    {"SmallerMaximum", {PMaxSize, 0, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"NoHintsYet", {}},
};

class HintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(HintTest, TheLargestSizeIsTheViewportLimit) {
    const HintCase& c = GetParam();
    rec::setScreenSize(SCREEN_W, SCREEN_H);
    rec::setViewLimit(LIMIT_W, LIMIT_H);
    rec::registered() = rec::Registered{};
    rec::setCurrentWindow(true);
    rec::setWindowHints(c.found);
    g_maxViewW = 0;
    g_maxViewH = 0;
    rec::clearCalls();

    std::vector<double> written = c.found;
    if (written.empty()) written.assign(rec::SIZE_HINT_COUNT, 0.0);
    written[0] = double(static_cast<long>(written[0]) | PMaxSize);
    written[7] = LIMIT_W;  // max_width
    written[8] = LIMIT_H;  // max_height
    Call set{"XSetWMNormalHints", {double(rec::WINDOW_XID)}};
    set.args.insert(set.args.end(), written.begin(), written.end());
    const std::vector<Call> hint = {
        {"glXGetCurrentDisplay", {}},
        {"glXGetCurrentDrawable", {}},
        {"XGetWMNormalHints", {double(rec::WINDOW_XID)}},
        set,
        {"XFlush", {}},
    };

    std::string name = "varnet";
    char* argv[] = {name.data(), nullptr};
    int argc = 1;
    startUp(&argc, argv);
    rec::setCurrentWindow(false);
    rec::setWindowHints({});

    EXPECT_EQ(rec::firstDifference(expectedStart(1, {}, hint), rec::calls()), "");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, HintTest, ::testing::ValuesIn(kHintCases),
                         [](const ::testing::TestParamInfo<HintCase>& info) { return info.param.name; });

}  // namespace
