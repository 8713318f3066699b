// The toolkit callbacks against the recording stand-in: the fixed render
// state, one handler call and one redisplay per idle turn, and a reshape that
// only stores the extents.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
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
        g_requestCount = 0;
        g_requestsSent = 0;
        g_reshapes = 0;
        g_wantW = g_wantH = g_wantAt = 0;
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
// been carried out: that size is stored at once. When the fit then arrives,
// after it, the fit has overwritten the user's size, which is asked for once
// more; its arrival ends the exchange. Later reshapes are ordinary.
TEST_F(CallbacksTest, ReshapeWithinTheLimitWhileAFitIsPendingKeepsThatSize) {
    onReshape(32767, 32767);
    ASSERT_EQ(rec::firstDifference({{"glutReshapeWindow", {16384, 16384}}}, rec::calls()), "");

    const struct {
        int w, h;
        std::vector<Call> calls;
    } steps[] = {
        {320, 240, {{"glutPostRedisplay", {}}}},
        {16384, 16384, {{"glutReshapeWindow", {320, 240}}, {"glutPostRedisplay", {}}}},
        {320, 240, {{"glutPostRedisplay", {}}}},
        {16384, 16384, {{"glutPostRedisplay", {}}}},
        {320, 240, {{"glutPostRedisplay", {}}}},
    };
    for (const auto& step : steps) {
        rec::clearCalls();
        onReshape(step.w, step.h);
        const std::string what = std::to_string(step.w) + "x" + std::to_string(step.h);
        EXPECT_EQ(rec::firstDifference(step.calls, rec::calls()), "") << what;
        EXPECT_EQ(g_winW, step.w) << what;
        EXPECT_EQ(g_winH, step.h) << what;
    }
    EXPECT_EQ(g_frustumX, 4.0f / 3.0f);
    EXPECT_EQ(g_frustumY, 1.0f);
}

// The window's server, the program and the user, modelled: the user's resizes
// and the program's requests are carried out by the server one at a time,
// each client's in the order it made them, and every change of size is
// reported to the program later, in the order it happened; a request for the
// size the window has changes nothing and is not reported. The program hears
// of any number of changes in a loop turn, and the toolkit hands the server
// the last glutReshapeWindow of the turn at its end. The user resizes in
// bursts, each one once the last has settled. Every ordering of all of it is
// tried; in each, once a burst has settled, the window has the last size the
// user set (its fitted size where it is beyond the limit), the program draws
// at the window's size and thinks none of its requests still under way.
struct Resize {
    int w, h;
};
struct Burst {
    std::vector<Resize> user;
    Resize expected;
};

class ResizeOrderings {
public:
    explicit ResizeOrderings(std::vector<Burst> bursts) : bursts_(std::move(bursts)) {
        for (const Burst& b : bursts_) user_.insert(user_.end(), b.user.begin(), b.user.end());
    }

    // Runs every ordering; the first one that settles wrong, described, or "".
    // Each burst starts from each different state the one before settled in.
    std::string firstWrong() {
        std::vector<std::vector<Step>> starts{{}};
        userLimit_ = 0;
        for (const Burst& burst : bursts_) {
            userLimit_ += burst.user.size();
            expected_ = burst.expected;
            settled_.clear();
            for (const std::vector<Step>& start : starts) {
                const std::string wrong = explore(start);
                if (!wrong.empty()) return wrong;
            }
            starts.clear();
            for (const auto& [state, steps] : settled_) starts.push_back(steps);
        }
        return "";
    }

private:
    enum Step { USER, DELIVER, TURN_END, PROGRAM };

    struct World {
        Resize window{640, 480};
        size_t userDone = 0;
        std::vector<Resize> reports;   // changes the program has not been told of yet
        std::vector<Resize> requests;  // the program's requests handed to the server
        bool asked = false;            // a glutReshapeWindow in this turn...
        Resize toHand{0, 0};           // ...and the last one's size
        std::string trace;
    };

    static std::string text(Resize r) { return std::to_string(r.w) + "x" + std::to_string(r.h); }

    void apply(World& world, Resize to, const char* who) {
        world.trace += std::string(" ") + who + text(to);
        if (to.w == world.window.w && to.h == world.window.h) return;  // no change, no report
        world.window = to;
        world.reports.push_back(to);
    }

    // Replays the steps from the start; false where one of them cannot be taken.
    bool replay(const std::vector<Step>& steps, World& world) {
        g_requestCount = 0;
        g_requestsSent = 0;
        g_reshapes = 0;
        g_wantW = g_wantH = g_wantAt = 0;
        setExtents(640, 480);
        rec::clearCalls();
        for (Step step : steps) {
            if (step == USER) {
                if (world.userDone == userLimit_) return false;
                apply(world, user_[world.userDone++], "user:");
            } else if (step == PROGRAM) {
                if (world.requests.empty()) return false;
                const Resize r = world.requests.front();
                world.requests.erase(world.requests.begin());
                apply(world, r, "program:");
            } else if (step == DELIVER) {
                if (world.reports.empty()) return false;
                const Resize r = world.reports.front();
                world.reports.erase(world.reports.begin());
                world.trace += " reshape" + text(r);
                rec::clearCalls();
                onReshape(r.w, r.h);
                for (const Call& call : rec::calls()) {
                    if (call.name == "glutReshapeWindow") {
                        world.asked = true;
                        world.toHand = {int(call.args[0]), int(call.args[1])};
                    }
                }
            } else {
                if (!world.asked) return false;  // a turn without a request changes nothing
                world.asked = false;
                endTurn();
                world.requests.push_back(world.toHand);
                world.trace += " sent" + text(world.toHand);
            }
            if (world.trace.size() > 4000) return false;  // a loop of requests: reported below
        }
        return true;
    }

    // The program's state and the window's, once settled.
    std::string state(const World& world) const {
        std::string s = text(world.window) + " " + std::to_string(g_reshapes) + " " + std::to_string(g_wantW) + "x" +
                        std::to_string(g_wantH) + "@" + std::to_string(g_wantAt) + " " + std::to_string(g_winW) + "x" +
                        std::to_string(g_winH) + " " + std::to_string(g_requestsSent);
        for (int32_t i = 0; i < g_requestCount; i++) {
            s += " " + text({g_requests[i].w, g_requests[i].h}) + "@" + std::to_string(g_requests[i].asked);
        }
        return s;
    }

    std::string explore(std::vector<Step> steps) {
        World world;
        if (!replay(steps, world)) {
            return world.trace.size() > 4000 ? "requests without end:" + world.trace : "";
        }
        bool ended = true;
        for (Step next : {USER, DELIVER, TURN_END, PROGRAM}) {
            steps.push_back(next);
            World probe;
            if (replay(steps, probe)) {
                ended = false;
                const std::string wrong = explore(steps);
                if (!wrong.empty()) return wrong;
            } else if (probe.trace.size() > 4000) {
                return "requests without end:" + probe.trace;
            }
            steps.pop_back();
        }
        if (!ended) return "";
        World last;
        replay(steps, last);
        if (last.window.w != expected_.w || last.window.h != expected_.h || g_winW != last.window.w ||
            g_winH != last.window.h) {
            return "settles at " + text(last.window) + ", drawn at " + text({g_winW, g_winH}) + ":" + last.trace;
        }
        if (g_requestCount != 0) {
            return "settles with " + std::to_string(g_requestCount) + " request(s) thought under way, the first " +
                   text({g_requests[0].w, g_requests[0].h}) + ":" + last.trace;
        }
        settled_.emplace(state(last), steps);
        return "";
    }

    std::vector<Burst> bursts_;
    std::vector<Resize> user_;  // every burst's resizes, in order
    size_t userLimit_ = 0;      // the end of the burst under way in user_
    Resize expected_{0, 0};
    std::map<std::string, std::vector<Step>> settled_;
};

// A resize while the program's request to fit is under way, and the next
// resize while the program's answer to that one is under way: whichever of
// them the server carries out last, the user's last size stays. Then bursts
// one after another, as a user's drags are, each from where the last settled.
TEST_F(CallbacksTest, TheLastSizeTheUserSetStaysInEveryOrdering) {
    const Resize huge{32767, 32767}, fitted{16384, 16384};
    const std::vector<Burst> cases[] = {
        {{{huge}, fitted}},
        {{{huge, {320, 240}}, {320, 240}}},
        {{{huge, {320, 240}, {330, 250}}, {330, 250}}},
        {{{{32767, 100}, {320, 240}, huge}, fitted}},
        {{{huge, {320, 240}, {32767, 200}, {330, 250}}, {330, 250}}},
        {{{{320, 240}, huge, {640, 480}}, {640, 480}}},
        {{{huge, {320, 240}}, {320, 240}},
         {{{330, 250}}, {330, 250}},
         {{huge, {320, 240}, {340, 260}}, {340, 260}},
         {{huge, {320, 240}}, {320, 240}},
         {{fitted}, fitted},
         {{huge, {320, 240}}, {320, 240}}},
    };
    for (const auto& bursts : cases) {
        std::string what;
        for (const Burst& b : bursts) {
            what += " |";
            for (const Resize& r : b.user) what += " " + std::to_string(r.w) + "x" + std::to_string(r.h);
        }
        EXPECT_EQ(ResizeOrderings(bursts).firstWrong(), "") << "the user's sizes:" << what;
    }
}

// Two requests asked in one loop turn are one: the toolkit hands the server
// the later only. Here the program's answer to its carried-out fit (320x240
// again) is replaced in its turn by a new fit, and the user's 320x240 comes
// in the same turn: no request for that size went to the server, so the size
// is the user's, and once the new fit is carried out it is asked for again.
TEST_F(CallbacksTest, ARequestReplacedInItsTurnIsNotTakenForTheUsersSize) {
    onReshape(32767, 32767);  // the user's: beyond the limit, so a fit is asked for
    onReshape(320, 240);      // the user's next, in the same turn
    endTurn();                // the fit goes to the server, after the user's 320x240
    onReshape(16384, 16384);  // the fit carried out: 320x240 is asked for again...
    onReshape(32767, 32767);  // ...but the user's next, in the same turn, asks a fit instead
    onReshape(320, 240);      // and the user's 320x240, in the same turn
    endTurn();
    rec::clearCalls();
    onReshape(16384, 16384);  // the fit carried out
    const std::vector<Call> askAgain = {{"glutReshapeWindow", {320, 240}}, {"glutPostRedisplay", {}}};
    EXPECT_EQ(rec::firstDifference(askAgain, rec::calls()), "");
}

}  // namespace
