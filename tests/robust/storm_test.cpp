// The running window under a storm: 500 resizes through xdotool, among them
// the smallest window, very thin ones and ones larger than the GL can draw,
// with unmapping and mapping, iconifying and covering in between. A window
// asked to grow past the largest viewport the GL reports must end up shrunk
// to fit it; afterwards the animation goes on and q still ends it with 113.
//
// Without a window manager a client's resize reaches the window at once, and
// this machine's GL driver fails in the middle of a frame on a window beyond
// about 23170 x 23170 (2^31 bytes) before the program has heard of it: a gap
// no client can close. Those storms keep to sides of at most 20000, which the
// driver survives; the sizes up to the X server's largest, 32767, are asked
// under a real window manager, which holds the window within the largest
// size the program hints and so never lets it reach such a size at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using namespace robust;

struct Size {
    int w, h;
};

// The largest side a client may give the window while no window manager
// runs: well beyond the viewport limit, well below the driver's failure.
constexpr int UNMANAGED_SIDE = 20000;
// The largest side the X server takes.
constexpr int SERVER_SIDE = 32767;

// The sizes that once ended the program or stand at an edge, spread through
// the storm; everything else is drawn from a fixed-seed generator.
std::vector<Size> stormSizes(const ViewLimit& limit) {
    const Size edges[] = {
        {1, 1},         {4000, 10},          {10, 4000},          {UNMANAGED_SIDE, UNMANAGED_SIDE},
        {16385, 100},   {100, 16385},        {limit.w + 1, 50},   {50, limit.h + 1},
        {limit.w, 20},  {20, limit.h},       {UNMANAGED_SIDE, 1}, {1, UNMANAGED_SIDE},
        {2, 2},         {UNMANAGED_SIDE, UNMANAGED_SIDE},
    };
    constexpr int STORM_RESIZES = 500;
    std::vector<Size> sizes;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % range) + 1;
    };
    const int spacing = STORM_RESIZES / static_cast<int>(std::size(edges));
    for (int i = 0; i < STORM_RESIZES; i++) {
        if (i % spacing == 0 && i / spacing < static_cast<int>(std::size(edges))) {
            sizes.push_back(edges[i / spacing]);
        } else if (i % 40 == 7) {
            sizes.push_back({next(UNMANAGED_SIDE), next(200)});  // wide and thin
        } else {
            sizes.push_back({next(1200), next(900)});
        }
    }
    return sizes;
}

class StormTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        ASSERT_TRUE(d != nullptr && *d != '\0') << "run this through tests/support/with-xvfb.sh";
        display_ = d;
        std::optional<ViewLimit> limit = queryViewLimit(display_);
        ASSERT_TRUE(limit.has_value()) << "no GL context on " << display_;
        ASSERT_GT(limit->w, 0);
        ASSERT_GT(limit->h, 0);
        limit_ = *limit;
        ASSERT_LT(std::max(limit_.w, limit_.h), UNMANAGED_SIDE)
            << "the cases beyond the limit without a window manager need a GL limit below " << UNMANAGED_SIDE;
    }

    std::string display_;
    ViewLimit limit_;
};

// One resize beyond the limit on either side ends with the window shrunk to
// the limit on that side and the other side kept.
TEST_F(StormTest, AWindowTooLargeForTheGlIsShrunkToFit) {
    XConnection x(display_);
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(x.waitNoVarnetWindow(milliseconds(5000)));
    Program program({}, display_);
    Window w = x.waitForVarnetWindow(WINDOW_LIMIT, &program);
    ASSERT_NE(w, 0u) << "no window; " << program.statusText() << ", stderr \"" << program.err() << "\"";
    const std::string id = std::to_string(w);

    const struct {
        Size asked, fitted;
    } cases[] = {
        {{UNMANAGED_SIDE, 100}, {limit_.w, 100}},
        {{100, UNMANAGED_SIDE}, {100, limit_.h}},
        {{UNMANAGED_SIDE, UNMANAGED_SIDE}, {limit_.w, limit_.h}},
        {{limit_.w + 1, 60}, {limit_.w, 60}},
        {{limit_.w, 70}, {limit_.w, 70}},
        {{400, 300}, {400, 300}},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.asked.w) + "x" + std::to_string(c.asked.h);
        CommandResult r = xdotool({"windowsize", id, std::to_string(c.asked.w), std::to_string(c.asked.h)});
        ASSERT_TRUE(r.ok()) << what << ": " << r.describe() << "; the program: " << program.statusText();
        std::optional<Geometry> g = x.waitForSize(w, c.fitted.w, c.fitted.h, milliseconds(5000));
        ASSERT_TRUE(g.has_value()) << what << ": the window vanished; " << program.statusText();
        EXPECT_EQ(g->w, c.fitted.w) << what << " asked, limit " << limit_.w << "x" << limit_.h << ": " << describe(*g);
        EXPECT_EQ(g->h, c.fitted.h) << what << " asked, limit " << limit_.w << "x" << limit_.h << ": " << describe(*g);
        ASSERT_TRUE(program.staysAlive(milliseconds(500)))
            << "after " << what << ": " << program.statusText() << "; stderr \"" << program.err() << "\"";
    }

    // A size within the limit right after one beyond it, before the
    // program's request to shrink has been carried out: where the server
    // carries the request out after the user's size, the program asks for
    // that size again, so the window settles at the user's size, and a
    // resize after that holds. The window may pass through the fitted size on
    // the way, for as long as a frame at that size takes (over a second with
    // a software GL, several on a loaded machine). So a size counts as
    // settled once the window has it and the program, read from its memory,
    // has drawn a frame since it took that size with none of its own
    // requests still under way: every request it made has been reported
    // back, so no later report can move the window. Under an emulator, where
    // the program's memory cannot be read, the size must instead stay for
    // SETTLED after the program has been seen drawing. The next resizes wait
    // for that, as a user's hand does: sizes that come while the program is
    // still behind in a long frame reach it as a run of changes that can
    // read two ways, the user's size or the program's own request carried
    // out.
    constexpr milliseconds SETTLED(2000);
    ProgramMemory memory(program.pid());
    auto holds = [&](int width, int height, milliseconds stay, Clock::time_point deadline) {
        auto since = Clock::now();
        std::optional<Geometry> g = x.geometry(w);
        while (g.has_value() && Clock::now() < deadline) {
            if (g->w != width || g->h != height) since = Clock::now();
            if (g->w == width && g->h == height && Clock::now() - since >= stay) break;
            std::this_thread::sleep_for(milliseconds(20));
            g = x.geometry(w);
        }
        return g;
    };
    // answered: the program has taken this size, drawn a frame at it since
    // `frame` (its clock then), and has no request of its own under way.
    auto answered = [&](int width, int height, int32_t frame) {
        return memory.read("g_winW") == width && memory.read("g_winH") == height &&
               memory.read("g_requestCount") == 0 && memory.read("g_nowMs") != frame;
    };
    auto settlesAt = [&](int width, int height) {
        const auto deadline = Clock::now() + milliseconds(30000);
        std::optional<Geometry> g = holds(width, height, milliseconds(0), deadline);
        if (!g.has_value() || g->w != width || g->h != height) return g;
        if (!memory.error().empty()) {
            while (Clock::now() < deadline && program.running() && animationGoesOn(program, x, w) != "") {
            }
            return holds(width, height, SETTLED, deadline);
        }
        std::optional<int32_t> frame = memory.read("g_nowMs");
        while (Clock::now() < deadline && program.running()) {
            g = x.geometry(w);
            if (!g.has_value()) return g;
            const bool there = g->w == width && g->h == height;
            if (there && frame.has_value() && answered(width, height, *frame)) {
                // The window is read again after the program's state: a
                // report that moved it in between is seen.
                return x.geometry(w);
            }
            if (!there || !frame.has_value()) frame = memory.read("g_nowMs");
            std::this_thread::sleep_for(milliseconds(20));
        }
        return x.geometry(w);
    };
    for (int round = 0; round < 3; round++) {
        const std::string big = std::to_string(UNMANAGED_SIDE);
        CommandResult r = xdotool({"windowsize", id, big, big, "windowsize", id, "320", "240"});
        ASSERT_TRUE(r.ok()) << r.describe() << "; the program: " << program.statusText();
        std::optional<Geometry> g = settlesAt(320, 240);
        ASSERT_TRUE(g.has_value()) << "the window vanished; " << program.statusText();
        EXPECT_TRUE(g->w == 320 && g->h == 240)
            << big << "x" << big << " then 320x240, round " << round << ": settled at " << describe(*g);
        ASSERT_TRUE(program.staysAlive(milliseconds(100))) << program.statusText();
        CommandResult back = xdotool({"windowsize", id, "330", "250"});
        ASSERT_TRUE(back.ok()) << back.describe();
        g = settlesAt(330, 250);
        ASSERT_TRUE(g.has_value()) << "the window vanished; " << program.statusText();
        EXPECT_TRUE(g->w == 330 && g->h == 250) << "round " << round << ", then 330x250: settled at " << describe(*g);
        ASSERT_TRUE(program.staysAlive(milliseconds(100))) << program.statusText();

        // The user's next size while the program's answer to the first may
        // still be under way: the answer must not set the window back.
        r = xdotool({"windowsize", id, big, big, "windowsize", id, "320", "240", "sleep", "0.2", "windowsize", id,
                     "340", "260"});
        ASSERT_TRUE(r.ok()) << r.describe() << "; the program: " << program.statusText();
        g = settlesAt(340, 260);
        ASSERT_TRUE(g.has_value()) << "the window vanished; " << program.statusText();
        EXPECT_TRUE(g->w == 340 && g->h == 260)
            << big << "x" << big << ", 320x240, then 340x260, round " << round << ": settled at " << describe(*g);
        ASSERT_TRUE(program.staysAlive(milliseconds(100))) << program.statusText();
    }

    EXPECT_EQ(animationGoesOn(program, x, w), "");
    EXPECT_EQ(endWithQ(program, x, w), "");
    EXPECT_EQ(program.err(), "") << "stderr";
}

TEST_F(StormTest, FiveHundredResizesWithMappingIconifyingAndCovering) {
    XConnection x(display_);
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(x.waitNoVarnetWindow(milliseconds(5000)));
    Program program({}, display_);
    Window w = x.waitForVarnetWindow(WINDOW_LIMIT, &program);
    ASSERT_NE(w, 0u) << "no window; " << program.statusText() << ", stderr \"" << program.err() << "\"";
    const std::string id = std::to_string(w);

    const std::vector<Size> sizes = stormSizes(limit_);
    constexpr size_t BATCH = 25;  // resizes per xdotool run
    const auto start = Clock::now();
    std::string done = "nothing";
    for (size_t first = 0; first < sizes.size(); first += BATCH) {
        // One xdotool run resizes the window BATCH times, with no pause
        // before any size. A size beyond the limit is held a moment after it
        // so that frames are drawn while the program's request to shrink is
        // under way.
        std::vector<std::string> chain;
        for (size_t i = first; i < std::min(first + BATCH, sizes.size()); i++) {
            const bool beyond = sizes[i].w > limit_.w || sizes[i].h > limit_.h;
            chain.insert(chain.end(), {"windowsize", id, std::to_string(sizes[i].w), std::to_string(sizes[i].h)});
            if (beyond) chain.insert(chain.end(), {"sleep", "0.3"});
        }
        CommandResult r = xdotool(chain);
        ASSERT_TRUE(r.ok()) << "resizes " << first << ".." << first + BATCH - 1 << " after " << done << ": "
                            << r.describe() << "; the program: " << program.statusText() << ", stderr \""
                            << program.err() << "\"";
        done = "resizes 0.." + std::to_string(std::min(first + BATCH, sizes.size()) - 1);

        // Between batches, in turn: unmap and map, iconify and restore, cover
        // with another window and uncover.
        switch ((first / BATCH) % 3) {
            case 0: {
                CommandResult u = xdotool({"windowunmap", "--sync", id});
                ASSERT_TRUE(u.ok()) << u.describe() << "; the program: " << program.statusText() << " after "
                                    << done << ", stderr \"" << program.err() << "\"";
                ASSERT_TRUE(program.staysAlive(milliseconds(100))) << "unmapped after " << done;
                CommandResult m = xdotool({"windowmap", "--sync", id});
                ASSERT_TRUE(m.ok()) << m.describe();
                done += ", unmap and map";
                break;
            }
            case 1:
                x.iconify(w);
                ASSERT_TRUE(program.staysAlive(milliseconds(100))) << "iconified after " << done;
                x.restore(w);
                done += ", iconify and restore";
                break;
            default: {
                Window cover = x.coverWith(0, 0, x.screenWidth(), x.screenHeight());
                ASSERT_NE(cover, 0u);
                ASSERT_TRUE(program.staysAlive(milliseconds(100))) << "covered after " << done;
                x.destroy(cover);
                done += ", cover and uncover";
                break;
            }
        }
        ASSERT_TRUE(program.running()) << "the program ended (" << program.statusText() << ") after " << done
                                       << "; stderr \"" << program.err() << "\"";
    }
    const auto stormMs = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();

    // Back to an ordinary size: the window follows, the program lives on.
    CommandResult r = xdotool({"windowsize", id, "320", "240"});
    ASSERT_TRUE(r.ok()) << r.describe();
    std::optional<Geometry> g = x.waitForSize(w, 320, 240, milliseconds(5000));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->w, 320) << describe(*g);
    EXPECT_EQ(g->h, 240) << describe(*g);
    EXPECT_TRUE(g->viewable) << describe(*g);
    ASSERT_TRUE(program.staysAlive(milliseconds(1000)))
        << "after the storm (" << stormMs << " ms): " << program.statusText() << "; stderr \"" << program.err() << "\"";
    EXPECT_EQ(animationGoesOn(program, x, w), "") << "after the storm of " << stormMs << " ms";
    EXPECT_EQ(endWithQ(program, x, w), "");
    EXPECT_EQ(program.err(), "") << "stderr";
    std::printf("storm of %zu resizes took %lld ms\n", sizes.size(), static_cast<long long>(stormMs));
}

// The window carries the viewport limit as its largest size for a window
// manager to keep to: WM_NORMAL_HINTS as another client reads it has
// PMaxSize with the limit, beside the user-given position and size that the
// toolkit sets for -geometry 200x150+10+20. The toolkit writes the hints only
// when it makes the window, so they are the same after the program has had
// the window shrunk (through glutReshapeWindow). The program adds the largest
// size during start-up, just after the toolkit has made and mapped the
// window, so a window can be seen before its hints carry it (on a loaded
// machine, or under an emulator, for a good part of a second): they are read
// once they do, or after the window limit.
TEST_F(StormTest, TheWindowManagerIsToldTheLimitAsTheLargestSize) {
    XConnection x(display_);
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(x.waitNoVarnetWindow(milliseconds(5000)));
    Program program({"-geometry", "200x150+10+20"}, display_);
    Window w = x.waitForVarnetWindow(WINDOW_LIMIT, &program);
    ASSERT_NE(w, 0u) << "no window; " << program.statusText() << ", stderr \"" << program.err() << "\"";

    auto check = [&](const char* when) {
        std::optional<XSizeHints> hints = x.normalHints(w);
        ASSERT_TRUE(hints.has_value()) << when << ": the window has no WM_NORMAL_HINTS";
        EXPECT_EQ(hints->flags, USPosition | USSize | PMaxSize) << when << ": flags " << std::hex << hints->flags;
        EXPECT_EQ(hints->max_width, limit_.w) << when;
        EXPECT_EQ(hints->max_height, limit_.h) << when;
        EXPECT_EQ(hints->x, 10) << when;
        EXPECT_EQ(hints->y, 20) << when;
        EXPECT_EQ(hints->width, 200) << when;
        EXPECT_EQ(hints->height, 150) << when;
    };
    const auto deadline = Clock::now() + WINDOW_LIMIT;
    for (;;) {
        std::optional<XSizeHints> hints = x.normalHints(w);
        if ((hints && (hints->flags & PMaxSize) != 0) || Clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(20));
    }
    check("at start");

    const std::string id = std::to_string(w);
    CommandResult r = xdotool({"windowsize", id, std::to_string(UNMANAGED_SIDE), "100"});
    ASSERT_TRUE(r.ok()) << r.describe();
    std::optional<Geometry> g = x.waitForSize(w, limit_.w, 100, milliseconds(5000));
    ASSERT_TRUE(g.has_value());
    ASSERT_EQ(g->w, limit_.w) << "the program did not shrink the window: " << describe(*g);
    check("after the program shrank the window");

    EXPECT_EQ(endWithQ(program, x, w), "");
    EXPECT_EQ(program.err(), "") << "stderr";
}

// The same program on an X server of its own under a real window manager.
class StormUnderWmTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<OwnServer>(1024, 768);
        ASSERT_TRUE(server_->started()) << server_->error();
        std::optional<ViewLimit> limit = queryViewLimit(server_->display());
        ASSERT_TRUE(limit.has_value()) << "no GL context on " << server_->display();
        ASSERT_GT(limit->w, 0);
        ASSERT_GT(limit->h, 0);
        limit_ = *limit;
        ASSERT_LT(std::max(limit_.w, limit_.h), SERVER_SIDE) << "no size the server takes is beyond the limit";
        ASSERT_FALSE(findOnPath("openbox").empty()) << "openbox is not installed";
        // xdotool, here and in the harness, works on the display of DISPLAY.
        const char* shared = std::getenv("DISPLAY");
        sharedDisplay_ = shared ? shared : "";
        setenv("DISPLAY", server_->display().c_str(), 1);
        displaySwitched_ = true;
        wm_ = std::make_unique<WindowManager>(server_->display());
        ASSERT_TRUE(wm_->waitManaging(milliseconds(10000)))
            << "the window manager does not manage the screen: " << wm_->statusText() << ", stderr \"" << wm_->err()
            << "\"";
    }
    void TearDown() override {
        wm_.reset();
        server_.reset();
        if (displaySwitched_) setenv("DISPLAY", sharedDisplay_.c_str(), 1);
    }

    bool displaySwitched_ = false;
    std::string sharedDisplay_;
    std::unique_ptr<OwnServer> server_;
    std::unique_ptr<WindowManager> wm_;
    ViewLimit limit_;
};

// Under a window manager no resize request reaches the window directly: the
// manager carries each out within the window's size hints, and one beyond the
// largest size is clamped to it. Requests up to the server's largest side,
// with no pause before or between them, never give the window a size beyond
// the limit, not even for a moment (every size the window takes is seen);
// the program lives on, and an ordinary size afterwards holds.
TEST_F(StormUnderWmTest, RequestsBeyondTheLimitAreClampedToIt) {
    const std::string& display = server_->display();
    XConnection x(display);
    ASSERT_TRUE(x.open());
    Program program({}, display);
    Window w = x.waitForVarnetWindow(WINDOW_LIMIT, &program);
    ASSERT_NE(w, 0u) << "no window; " << program.statusText() << ", stderr \"" << program.err() << "\"";
    const Window frame = x.parent(w);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(frame, DefaultRootWindow(x.display())) << "the window manager did not take the window into a frame";
    ASSERT_TRUE(wm_->running()) << wm_->statusText();
    const std::string id = std::to_string(w);

    // The hint is on the window before any request; the manager saw it set.
    const auto hintDeadline = Clock::now() + milliseconds(5000);
    std::optional<XSizeHints> hints = x.normalHints(w);
    while (!(hints && (hints->flags & PMaxSize)) && Clock::now() < hintDeadline) {
        std::this_thread::sleep_for(milliseconds(20));
        hints = x.normalHints(w);
    }
    ASSERT_TRUE(hints && (hints->flags & PMaxSize)) << "the window has no largest size hint";
    ASSERT_EQ(hints->max_width, limit_.w);
    ASSERT_EQ(hints->max_height, limit_.h);

    x.watchSizes(w);
    std::vector<std::pair<int, int>> seen;
    auto collect = [&]() {
        const std::vector<std::pair<int, int>> more = x.sizesSeen(w);
        seen.insert(seen.end(), more.begin(), more.end());
    };

    const std::string big = std::to_string(SERVER_SIDE);
    const struct {
        Size asked, clamped;
    } cases[] = {
        {{SERVER_SIDE, SERVER_SIDE}, {limit_.w, limit_.h}},
        {{SERVER_SIDE, 100}, {limit_.w, 100}},
        {{100, SERVER_SIDE}, {100, limit_.h}},
        {{limit_.w + 1, 60}, {limit_.w, 60}},
        {{limit_.w, limit_.h}, {limit_.w, limit_.h}},
        {{400, 300}, {400, 300}},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.asked.w) + "x" + std::to_string(c.asked.h);
        CommandResult r = xdotool({"windowsize", id, std::to_string(c.asked.w), std::to_string(c.asked.h)});
        ASSERT_TRUE(r.ok()) << what << ": " << r.describe() << "; the program: " << program.statusText();
        std::optional<Geometry> g = x.waitForSize(w, c.clamped.w, c.clamped.h, milliseconds(5000));
        ASSERT_TRUE(g.has_value()) << what << ": the window vanished; " << program.statusText();
        EXPECT_EQ(g->w, c.clamped.w) << what << " asked, limit " << limit_.w << "x" << limit_.h << ": " << describe(*g);
        EXPECT_EQ(g->h, c.clamped.h) << what << " asked, limit " << limit_.w << "x" << limit_.h << ": " << describe(*g);
        ASSERT_TRUE(program.running()) << "after " << what << ": " << program.statusText() << "; stderr \""
                                       << program.err() << "\"";
        collect();
    }

    // The largest size and an ordinary one right after it, three times: the
    // manager carries both out in order, so the ordinary one is where the
    // window ends, and it holds.
    for (int round = 0; round < 3; round++) {
        CommandResult r = xdotool({"windowsize", id, big, big, "windowsize", id, "320", "240"});
        ASSERT_TRUE(r.ok()) << r.describe() << "; the program: " << program.statusText();
        std::optional<Geometry> g = x.waitForSize(w, 320, 240, milliseconds(5000));
        ASSERT_TRUE(g.has_value());
        EXPECT_TRUE(g->w == 320 && g->h == 240) << big << "x" << big << " then 320x240, round " << round << ": "
                                                << describe(*g);
        ASSERT_TRUE(program.staysAlive(milliseconds(300))) << program.statusText();
        g = x.geometry(w);
        ASSERT_TRUE(g.has_value());
        EXPECT_TRUE(g->w == 320 && g->h == 240) << "round " << round << ": 320x240 did not hold: " << describe(*g);
        collect();
    }

    // 42 requests in one run, no pause: the largest size, wide, tall and an
    // ordinary size in turn, the last one ordinary.
    std::vector<std::string> chain;
    int lastW = 0, lastH = 0;
    for (int i = 0; i < 42; i++) {
        int cw = 0, ch = 0;
        switch (i % 4) {
            case 0: cw = SERVER_SIDE, ch = SERVER_SIDE; break;
            case 1: cw = SERVER_SIDE, ch = 100; break;
            case 2: cw = 100, ch = SERVER_SIDE; break;
            default: cw = 300 + 7 * i, ch = 200 + 5 * i; break;
        }
        if (i == 41) cw = 333, ch = 222;
        chain.insert(chain.end(), {"windowsize", id, std::to_string(cw), std::to_string(ch)});
        lastW = cw;
        lastH = ch;
    }
    CommandResult r = xdotool(chain);
    ASSERT_TRUE(r.ok()) << r.describe() << "; the program: " << program.statusText();
    std::optional<Geometry> g = x.waitForSize(w, lastW, lastH, milliseconds(10000));
    ASSERT_TRUE(g.has_value());
    EXPECT_TRUE(g->w == lastW && g->h == lastH) << "after 42 requests: " << describe(*g);
    ASSERT_TRUE(program.staysAlive(milliseconds(1000)))
        << "after 42 requests: " << program.statusText() << "; stderr \"" << program.err() << "\"";
    g = x.geometry(w);
    ASSERT_TRUE(g.has_value());
    EXPECT_TRUE(g->w == lastW && g->h == lastH) << "the last of 42 requests did not hold: " << describe(*g);
    collect();

    // Every size the window took: within the limit, and the limit reached.
    ASSERT_FALSE(seen.empty()) << "no size change of the window was seen";
    int widest = 0, tallest = 0;
    for (const auto& [sw, sh] : seen) {
        EXPECT_LE(sw, limit_.w) << "the window was " << sw << "x" << sh << ", beyond the limit";
        EXPECT_LE(sh, limit_.h) << "the window was " << sw << "x" << sh << ", beyond the limit";
        widest = std::max(widest, sw);
        tallest = std::max(tallest, sh);
    }
    EXPECT_EQ(widest, limit_.w) << seen.size() << " sizes seen";
    EXPECT_EQ(tallest, limit_.h) << seen.size() << " sizes seen";
    EXPECT_EQ(x.parent(w), frame) << "the window left the window manager's frame";
    EXPECT_TRUE(wm_->running()) << "the window manager: " << wm_->statusText();

    EXPECT_EQ(animationGoesOn(program, x, w), "");
    EXPECT_EQ(endWithQ(program, x, w), "");
    EXPECT_EQ(program.err(), "") << "stderr";
    std::printf("%zu sizes seen under the window manager, largest %dx%d\n", seen.size(), widest, tallest);
}

}  // namespace
