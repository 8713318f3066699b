// The views of a window over several monitors: each monitor's part of the
// window in the window's own coordinates, clones once, and one whole view
// wherever the window meets at most one monitor.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"

namespace {

struct ViewCase {
    const char* name;
    std::vector<Rect> monitors;
    Rect window;
    std::vector<Rect> views;
};

std::string show(const std::vector<Rect>& rects) {
    std::ostringstream s;
    for (const Rect& r : rects) s << '(' << r.x << ',' << r.y << ' ' << r.w << 'x' << r.h << ')';
    return s.str();
}

// The rectangles below are worked out by hand from the monitors' places.
const ViewCase kViewCases[] = {
    {"OneMonitor", {{0, 0, 1024, 768}}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}},
    {"TwoSideBySide", {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, {0, 0, 2048, 768},
     {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}},
    {"Stacked", {{0, 0, 1280, 1024}, {0, 1024, 1280, 1024}}, {0, 0, 1280, 2048},
     {{0, 0, 1280, 1024}, {0, 1024, 1280, 1024}}},
    // Windows' virtual screen with the primary monitor at 0,0 on the right.
    {"PrimaryOnTheRight", {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}}, {-1280, 0, 3200, 1080},
     {{1280, 0, 1920, 1080}, {0, 0, 1280, 1024}}},
    // The 56 rows below the smaller monitor are no view's.
    {"DifferentSizesWithAGap", {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}}, {0, 0, 3200, 1080},
     {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}}},
    {"ThreeOnePortrait", {{0, 0, 1024, 768}, {1024, 0, 1024, 1280}, {2048, 0, 1920, 1080}}, {0, 0, 3968, 1280},
     {{0, 0, 1024, 768}, {1024, 0, 1024, 1280}, {2048, 0, 1920, 1080}}},
    {"ClonesAreOneView", {{0, 0, 1024, 768}, {0, 0, 1024, 768}}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}},
    {"ACloneBesideAnother", {{0, 0, 1024, 768}, {0, 0, 1024, 768}, {1024, 0, 1024, 768}}, {0, 0, 2048, 768},
     {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}},
    {"AMonitorPartlyOutsideTheWindow", {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, {0, 0, 1500, 768},
     {{0, 0, 1024, 768}, {1024, 0, 476, 768}}},
    {"AWindowInsideOneMonitor", {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, {1100, 100, 640, 480},
     {{0, 0, 640, 480}}},
    {"AWindowOverASeam", {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, {900, 100, 300, 200},
     {{0, 0, 124, 200}, {124, 0, 176, 200}}},
    // A window partly off its one monitor keeps its whole picture.
    {"AWindowPartlyOffItsMonitor", {{0, 0, 1024, 768}}, {800, 600, 640, 480}, {{0, 0, 640, 480}}},
    {"NoMonitorAtAll", {}, {0, 0, 800, 600}, {{0, 0, 800, 600}}},
    {"AWindowOnNoMonitor", {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, {3000, 0, 640, 480}, {{0, 0, 640, 480}}},
    {"AnEmptyMonitorIsNone", {{0, 0, 0, 0}, {0, 0, 1024, 768}, {1024, 0, 1024, 0}, {1024, 0, 1024, 768}},
     {0, 0, 2048, 768}, {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}},
};

class Views : public ::testing::TestWithParam<ViewCase> {};

TEST_P(Views, EachMonitorGetsItsPartOfTheWindow) {
    const ViewCase& c = GetParam();
    Rect views[MAX_VIEWS];
    const int32_t n = layViews(c.monitors.data(), static_cast<int32_t>(c.monitors.size()), c.window, views);
    EXPECT_EQ(show(std::vector<Rect>(views, views + n)), show(c.views));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Views, ::testing::ValuesIn(kViewCases),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// More monitors than views: the first MAX_VIEWS, in order, and nothing
// written past the array.
TEST(ViewsLimit, AtMostMaxViews) {
    Rect monitors[MAX_VIEWS + 4];
    for (int32_t i = 0; i < MAX_VIEWS + 4; i++) monitors[i] = Rect{i * 100, 0, 100, 100};
    Rect views[MAX_VIEWS + 1];
    views[MAX_VIEWS] = Rect{-7, -7, -7, -7};
    const int32_t n = layViews(monitors, MAX_VIEWS + 4, Rect{0, 0, (MAX_VIEWS + 4) * 100, 100}, views);
    ASSERT_EQ(n, MAX_VIEWS);
    EXPECT_EQ(views[MAX_VIEWS - 1].x, (MAX_VIEWS - 1) * 100);
    EXPECT_EQ(views[MAX_VIEWS].x, -7);
}

}  // namespace
