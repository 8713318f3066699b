// The running window under a storm: 500 resizes through xdotool, among them
// the smallest window, very thin ones and ones larger than the GL can draw,
// with unmapping and mapping, iconifying and covering in between. A window
// asked to grow past the largest viewport the GL reports must end up shrunk
// to fit it; afterwards the animation goes on and q still ends it with 113.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace robust;

struct Size {
    int w, h;
};

// The sizes that once ended the program or stand at an edge, spread through
// the storm; everything else is drawn from a fixed-seed generator.
std::vector<Size> stormSizes(const ViewLimit& limit) {
    const Size edges[] = {
        {1, 1},         {4000, 10},          {10, 4000},          {32767, 32767},       {16385, 100},
        {100, 16385},   {limit.w + 1, 50},   {50, limit.h + 1},   {limit.w, 20},        {20, limit.h},
        {20000, 20000}, {32767, 1},          {1, 32767},          {2, 2},               {32767, 32767},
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
            sizes.push_back({next(32767), next(200)});  // wide and thin, up to the server's largest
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
        {{32767, 100}, {limit_.w, 100}},
        {{100, 32767}, {100, limit_.h}},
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
    // program's request to shrink has been carried out: the program asks for
    // the later size again, which wins in most orderings of the toolkit's
    // work; in the rest the window ends up shrunk to the limit. Either way it
    // never stays beyond the limit, and a resize a moment later holds.
    for (int round = 0; round < 3; round++) {
        CommandResult r = xdotool({"windowsize", id, "32767", "32767", "windowsize", id, "320", "240"});
        ASSERT_TRUE(r.ok()) << r.describe() << "; the program: " << program.statusText();
        std::optional<Geometry> g = x.waitFor(
            w, [&](const Geometry& s) { return (s.w == 320 && s.h == 240) || (s.w == limit_.w && s.h == limit_.h); },
            milliseconds(5000));
        ASSERT_TRUE(g.has_value());
        EXPECT_TRUE((g->w == 320 && g->h == 240) || (g->w == limit_.w && g->h == limit_.h))
            << "32767x32767 then 320x240, round " << round << ": " << describe(*g);
        ASSERT_TRUE(program.staysAlive(milliseconds(1000))) << program.statusText();
        CommandResult back = xdotool({"windowsize", id, "330", "250"});
        ASSERT_TRUE(back.ok()) << back.describe();
        g = x.waitForSize(w, 330, 250, milliseconds(5000));
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->w, 330) << "round " << round << ", then 330x250: " << describe(*g);
        EXPECT_EQ(g->h, 250) << "round " << round << ", then 330x250: " << describe(*g);
        ASSERT_TRUE(program.staysAlive(milliseconds(500))) << program.statusText();
        g = x.geometry(w);
        ASSERT_TRUE(g.has_value());
        EXPECT_TRUE(g->w == 330 && g->h == 250) << "round " << round << ": 330x250 did not hold: " << describe(*g);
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
        // One xdotool run resizes the window BATCH times. A size beyond the
        // limit is held a moment so that frames are drawn in between, and is
        // preceded by a short pause: this machine's GL driver fails in the
        // middle of a frame if the server makes the window larger than 2^31
        // bytes before the program has heard of it and asked it to shrink,
        // a gap that no client can close; the pause lets the program catch
        // up with the resizes before, so the storm tests the program.
        std::vector<std::string> chain;
        for (size_t i = first; i < std::min(first + BATCH, sizes.size()); i++) {
            const bool beyond = sizes[i].w > limit_.w || sizes[i].h > limit_.h;
            if (beyond) chain.insert(chain.end(), {"sleep", "0.05"});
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

}  // namespace
