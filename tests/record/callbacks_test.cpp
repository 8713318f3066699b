// The toolkit callbacks against the recording stand-in: the fixed render
// state, one handler call and one redisplay per idle turn, and a reshape that
// only stores the extents.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"
#include "support/recording_gl.h"

namespace {

using rec::Call;

int g_handlerCalls = 0;

// Stands in for a phase: counts its calls and marks its place in the log.
void testHandler() {
    g_handlerCalls++;
    rec::note("handler");
}

class CallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pi = static_cast<float>(std::atan2(0.0, -1.0));
        g_activeCount = START_ACTIVE;
        g_outline = 0;
        g_nowMs = 10031;
        g_prevMs = 10000;
        g_phaseStart = 9000;
        g_phaseEnd = 19000;
        g_phase = testHandler;
        g_handlerCalls = 0;
        g_winW = 0;
        g_winH = 0;
        g_frustumX = 0.0f;
        g_frustumY = 0.0f;
        g_maxViewW = 16384;
        g_maxViewH = 16384;
        g_fitW = 0;
        g_fitH = 0;
        rec::clearCalls();
    }
};

TEST_F(CallbacksTest, InitRenderStateSetsTheFixedStateInOrder) {
    const std::vector<Call> expected = {
        {"glLightfv", {GL_LIGHT0, GL_SPECULAR, 1, 1, 1, 1}},
        {"glEnable", {GL_DEPTH_TEST}},
        {"glColor4fv", {0, 0, 0, 0}},
        {"glShadeModel", {GL_FLAT}},
        {"glEnable", {GL_LIGHT0}},
        {"glLightfv", {GL_LIGHT0, GL_DIFFUSE, 1, 1, 1, 1}},
        {"glEnable", {GL_NORMALIZE}},
        {"glEnable", {GL_LIGHTING}},
    };
    initRenderState();
    EXPECT_EQ(rec::firstDifference(expected, rec::calls()), "");
}

TEST_F(CallbacksTest, IdleTurnCallsTheHandlerOnceThenRequestsOneRedisplay) {
    const std::vector<Call> oneTurn = {{"handler", {}}, {"glutPostRedisplay", {}}};
    onIdle();
    EXPECT_EQ(g_handlerCalls, 1);
    EXPECT_EQ(rec::firstDifference(oneTurn, rec::calls()), "") << "first turn";

    // A second turn without a display in between repeats the same pair.
    rec::clearCalls();
    onIdle();
    EXPECT_EQ(g_handlerCalls, 2);
    EXPECT_EQ(rec::firstDifference(oneTurn, rec::calls()), "") << "second turn";
}

TEST_F(CallbacksTest, ReshapeStoresTheExtentsAndOnlyRequestsARedisplay) {
    const struct {
        int w, h;
        float fx, fy;
    } cases[] = {
        {800, 600, 4.0f / 3.0f, 1.0f},
        {600, 800, 1.0f, 4.0f / 3.0f},
        {500, 500, 1.0f, 1.0f},
        {1000, 250, 4.0f, 1.0f},
        {16384, 16384, 1.0f, 1.0f},  // the limit itself is within it
        {16384, 8, 2048.0f, 1.0f},
        {1, 16384, 1.0f, 16384.0f},
    };
    const std::vector<Call> redisplayOnly = {{"glutPostRedisplay", {}}};
    for (const auto& c : cases) {
        SetUp();
        onReshape(c.w, c.h);
        EXPECT_EQ(g_winW, c.w) << c.w << "x" << c.h;
        EXPECT_EQ(g_winH, c.h) << c.w << "x" << c.h;
        EXPECT_EQ(g_frustumX, c.fx) << c.w << "x" << c.h;
        EXPECT_EQ(g_frustumY, c.fy) << c.w << "x" << c.h;
        EXPECT_EQ(rec::firstDifference(redisplayOnly, rec::calls()), "")
            << c.w << "x" << c.h << ": no GL call, one redisplay request";
    }
}

// A window larger than the GL's largest viewport on either side is asked to
// shrink to fit on that side; nothing is stored and no redisplay requested
// until the toolkit reports the size the window ends up with.
TEST_F(CallbacksTest, ReshapeBeyondTheLimitAsksTheWindowToFit) {
    const struct {
        int limitW, limitH;
        int w, h;
        int fitW, fitH;
    } cases[] = {
        {16384, 16384, 16385, 100, 16384, 100},   {16384, 16384, 100, 16385, 100, 16384},
        {16384, 16384, 32767, 32767, 16384, 16384}, {16384, 16384, 20000, 16384, 16384, 16384},
        {4096, 2048, 5000, 100, 4096, 100},       {4096, 2048, 100, 3000, 100, 2048},
        {4096, 2048, 4097, 2049, 4096, 2048},
    };
    for (const auto& c : cases) {
        SetUp();
        g_maxViewW = c.limitW;
        g_maxViewH = c.limitH;
        g_winW = 640;
        g_winH = 480;
        g_frustumX = 4.0f / 3.0f;
        g_frustumY = 1.0f;
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " with the limit " +
                                 std::to_string(c.limitW) + "x" + std::to_string(c.limitH);
        onReshape(c.w, c.h);
        const std::vector<Call> fit = {{"glutReshapeWindow", {double(c.fitW), double(c.fitH)}}};
        EXPECT_EQ(rec::firstDifference(fit, rec::calls()), "") << what;
        EXPECT_EQ(g_winW, 640) << what << ": the extents wait for the fitted window";
        EXPECT_EQ(g_winH, 480) << what;
        EXPECT_EQ(g_frustumX, 4.0f / 3.0f) << what;
        EXPECT_EQ(g_frustumY, 1.0f) << what;

        // The toolkit then reports the fitted window: it is stored as usual.
        rec::clearCalls();
        onReshape(c.fitW, c.fitH);
        EXPECT_EQ(rec::firstDifference({{"glutPostRedisplay", {}}}, rec::calls()), "") << what << ", then fitted";
        EXPECT_EQ(g_winW, c.fitW) << what << ", then fitted";
        EXPECT_EQ(g_winH, c.fitH) << what << ", then fitted";
        const float fx = c.fitW > c.fitH ? static_cast<float>(double(c.fitW) / c.fitH) : 1.0f;
        const float fy = c.fitW > c.fitH ? 1.0f : static_cast<float>(double(c.fitH) / c.fitW);
        EXPECT_EQ(g_frustumX, fx) << what << ", then fitted";
        EXPECT_EQ(g_frustumY, fy) << what << ", then fitted";
    }
}

// The window is resized again within the limit before the request to fit has
// been carried out: that size is asked for once more, so that the stale
// request cannot undo it, and is stored at once. Later reshapes are ordinary.
TEST_F(CallbacksTest, ReshapeWithinTheLimitWhileAFitIsPendingKeepsThatSize) {
    onReshape(32767, 32767);
    ASSERT_EQ(rec::firstDifference({{"glutReshapeWindow", {16384, 16384}}}, rec::calls()), "");

    rec::clearCalls();
    onReshape(320, 240);
    const std::vector<Call> keep = {{"glutReshapeWindow", {320, 240}}, {"glutPostRedisplay", {}}};
    EXPECT_EQ(rec::firstDifference(keep, rec::calls()), "") << "320x240 while the fit is pending";
    EXPECT_EQ(g_winW, 320);
    EXPECT_EQ(g_winH, 240);
    EXPECT_EQ(g_frustumX, 4.0f / 3.0f);
    EXPECT_EQ(g_frustumY, 1.0f);

    // The stale fit may still arrive; it is a size within the limit like any.
    for (const auto& size : {std::pair{16384, 16384}, std::pair{320, 240}}) {
        rec::clearCalls();
        onReshape(size.first, size.second);
        EXPECT_EQ(rec::firstDifference({{"glutPostRedisplay", {}}}, rec::calls()), "")
            << size.first << "x" << size.second << " after the pending fit was answered";
        EXPECT_EQ(g_winW, size.first);
        EXPECT_EQ(g_winH, size.second);
    }
}

}  // namespace
