// The toolkit callbacks against the recording stand-in: the fixed render
// state, one handler call and one redisplay per idle turn, and a reshape that
// only stores the extents.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

}  // namespace
