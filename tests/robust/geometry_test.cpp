// The toolkit's -geometry option, good and bad: the window's real size and
// position are read back from the X server and compared with what an X
// geometry string means, and what the program says on stderr is checked.
// Afterwards the animation goes on and q still ends it with 113.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace robust;

// The toolkit's size for a window that asks for none.
constexpr int DEFAULT_SIDE = 300;

// Where a case expects the window: where the toolkit puts a window that asks
// for no position, or at an X geometry position (a negative offset counts
// from the right or bottom edge of the screen, "-0" included).
struct Place {
    bool given;
    int x, y;
    bool fromRight, fromBottom;
};
constexpr Place TOOLKIT_PLACE = {false, 0, 0, false, false};
constexpr Place at(int x, int y) { return {true, x, y, false, false}; }
constexpr Place fromCorner(int x, bool fromRight, int y, bool fromBottom) { return {true, x, y, fromRight, fromBottom}; }

struct GeometryCase {
    const char* name;
    std::vector<std::string> args;
    int w, h;              // the size the window must have
    Place place;
    const char* badValue;  // the value the one stderr line must name; nullptr: stderr stays empty
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const auto& a : c.args) *os << " '" << a << "'";
}

const GeometryCase kCases[] = {
    // Nothing to mend: the toolkit's own behaviour, no message.
    {"NoOption", {}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, nullptr},
    {"SizeAndPosition", {"-geometry", "200x150+10+20"}, 200, 150, at(10, 20), nullptr},
    {"SizeOnly", {"-geometry", "240x130"}, 240, 130, TOOLKIT_PLACE, nullptr},
    {"SizeFromCorner", {"-geometry", "200x150-0-0"}, 200, 150, fromCorner(0, true, 0, true), nullptr},
    {"SmallestSize", {"-geometry", "1x1+5+5"}, 1, 1, at(5, 5), nullptr},
    {"WidestSize", {"-geometry", "16384x10+0+100"}, 16384, 10, at(0, 100), nullptr},
    {"LastOptionCounts", {"-geometry", "0x0", "-geometry", "210x160+30+40"}, 210, 160, at(30, 40), nullptr},
    {"AmongOtherArguments", {"stray", "-geometry", "220x170+12+14", "-sync"}, 220, 170, at(12, 14), nullptr},
    // A position without a size: the default size at that position.
    {"PositionOnly", {"-geometry", "+10+10"}, DEFAULT_SIDE, DEFAULT_SIDE, at(10, 10), nullptr},
    {"PositionFromCorner", {"-geometry", "-5-5"}, DEFAULT_SIDE, DEFAULT_SIDE, fromCorner(-5, true, -5, true), nullptr},
    {"PositionFromRight", {"-geometry", "-0+40"}, DEFAULT_SIDE, DEFAULT_SIDE, fromCorner(0, true, 40, false), nullptr},
    {"PositionWithEquals", {"-geometry", "=+30+40"}, DEFAULT_SIDE, DEFAULT_SIDE, at(30, 40), nullptr},
    {"PositionAfterASize", {"-geometry", "200x150+10+20", "-geometry", "+40+50"}, DEFAULT_SIDE, DEFAULT_SIDE,
     at(40, 50), nullptr},
    // A size that cannot be used: one line, then the default size.
    {"Unreadable", {"-geometry", "banana"}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, "banana"},
    {"Empty", {"-geometry", ""}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, ""},
    {"TrailingX", {"-geometry", "100x"}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, "100x"},
    {"Zero", {"-geometry", "0x0"}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, "0x0"},
    {"ZeroWithPosition", {"-geometry", "0x0+30+40"}, DEFAULT_SIDE, DEFAULT_SIDE, at(30, 40), "0x0+30+40"},
    {"Largest", {"-geometry", "32767x32767"}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, "32767x32767"},
    {"Huge", {"-geometry", "99999999x99999999"}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, "99999999x99999999"},
    {"OneTooWide", {"-geometry", "16385x100+20+30"}, DEFAULT_SIDE, DEFAULT_SIDE, at(20, 30), "16385x100+20+30"},
    {"OneTooTall", {"-geometry", "100x16385"}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, "100x16385"},
    {"TooLargeFromCorner", {"-geometry", "32767x32767-10-10"}, DEFAULT_SIDE, DEFAULT_SIDE,
     fromCorner(-10, true, -10, true), "32767x32767-10-10"},
    {"HeightOnly", {"-geometry", "x100"}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE, "x100"},
    {"WidthOnlyWithPosition", {"-geometry", "100+10+10"}, DEFAULT_SIDE, DEFAULT_SIDE, at(10, 10), "100+10+10"},
    {"BadAfterGood", {"-geometry", "200x150", "-geometry", "banana"}, DEFAULT_SIDE, DEFAULT_SIDE, TOOLKIT_PLACE,
     "banana"},
};

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {
protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        ASSERT_TRUE(d != nullptr && *d != '\0') << "run this through tests/support/with-xvfb.sh";
        display_ = d;
    }

    // Where the toolkit puts a window that asks for no position, seen once
    // from a run with no options at all.
    static std::optional<Geometry> toolkitPlace(const std::string& display) {
        static std::optional<Geometry> seen;
        static bool tried = false;
        if (tried) return seen;
        tried = true;
        XConnection x(display);
        Program program({}, display);
        Window w = x.waitForVarnetWindow(WINDOW_LIMIT, &program);
        if (w != 0) seen = x.geometry(w);
        program.waitExit(milliseconds(0));
        return seen;
    }

    std::string display_;
};

TEST_P(GeometryTest, WindowIsWhatTheGeometryMeans) {
    const GeometryCase& c = GetParam();
    std::optional<Geometry> unplaced;
    if (!c.place.given) {
        unplaced = toolkitPlace(display_);
        ASSERT_TRUE(unplaced.has_value()) << "no window from a run without options";
    }

    XConnection x(display_);
    ASSERT_TRUE(x.open()) << "cannot open " << display_;
    ASSERT_TRUE(x.waitNoVarnetWindow(milliseconds(5000))) << "a window named varnet exists before the program starts";
    Program program(c.args, display_);
    ASSERT_TRUE(program.started()) << program.spawnError();
    Window w = x.waitForVarnetWindow(WINDOW_LIMIT, &program);
    ASSERT_NE(w, 0u) << "no viewable window within " << WINDOW_LIMIT.count() << " ms; program "
                     << program.statusText() << ", stderr \"" << program.err() << "\"";

    int ex = 0, ey = 0;
    if (c.place.given) {
        ex = c.place.fromRight ? x.screenWidth() + c.place.x - c.w : c.place.x;
        ey = c.place.fromBottom ? x.screenHeight() + c.place.y - c.h : c.place.y;
    } else {
        ex = unplaced->x;
        ey = unplaced->y;
    }
    std::optional<Geometry> g = x.waitFor(
        w, [&](const Geometry& s) { return s.w == c.w && s.h == c.h && s.x == ex && s.y == ey; }, milliseconds(2000));
    ASSERT_TRUE(g.has_value()) << "the window vanished";
    EXPECT_EQ(g->w, c.w) << describe(*g);
    EXPECT_EQ(g->h, c.h) << describe(*g);
    EXPECT_EQ(g->x, ex) << describe(*g) << " on a screen of " << x.screenWidth() << "x" << x.screenHeight();
    EXPECT_EQ(g->y, ey) << describe(*g) << " on a screen of " << x.screenWidth() << "x" << x.screenHeight();

    // It survives its first second in that window; then stderr is complete
    // for start-up.
    ASSERT_TRUE(program.staysAlive(milliseconds(1000)))
        << "the program ended: " << program.statusText() << "; stderr \"" << program.err() << "\"";
    const std::string err = program.err();
    if (c.badValue == nullptr) {
        EXPECT_EQ(err, "") << "stderr";
    } else {
        std::vector<std::string> said = lines(err);
        ASSERT_EQ(said.size(), 1u) << "stderr must be one line: \"" << err << "\"";
        EXPECT_EQ(err.back(), '\n') << "stderr: \"" << err << "\"";
        EXPECT_NE(said[0].find(std::string("\"") + c.badValue + "\""), std::string::npos)
            << "the line must name the value \"" << c.badValue << "\": " << said[0];
        EXPECT_NE(said[0].find("default size 300x300"), std::string::npos)
            << "the line must say that the default size is used: " << said[0];
    }
    EXPECT_EQ(program.out(), "") << "stdout";

    // A window too thin for a picture is first made ordinary through xdotool.
    if (c.w < 100 || c.h < 100) {
        CommandResult r = xdotool({"windowsize", std::to_string(w), "200", "200"});
        ASSERT_TRUE(r.ok()) << r.describe();
        ASSERT_TRUE(x.waitForSize(w, 200, 200, milliseconds(3000)).has_value());
    }
    EXPECT_EQ(animationGoesOn(program, x, w), "");
    EXPECT_EQ(endWithQ(program, x, w), "");
}

INSTANTIATE_TEST_SUITE_P(Geometry, GeometryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

}  // namespace
