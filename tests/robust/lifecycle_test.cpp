// How the program ends when the desktop, not a key, ends it, and what the
// toolkit's own options do: the window manager's close request, the X server
// dying under it, a display that cannot be opened, a context that cannot be
// made, and arguments that mean nothing to anyone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace robust;

// A report of a sanitizer about the program's memory or undefined behaviour.
bool sanitizerReport(const std::string& err) {
    return err.find("ERROR: AddressSanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        ASSERT_TRUE(d != nullptr && *d != '\0') << "run this through tests/support/with-xvfb.sh";
        display_ = d;
    }
    std::string display_;
};

// As a window manager does for its close button: WM_DELETE_WINDOW in a
// WM_PROTOCOLS client message. The toolkit ends the process with status 0.
TEST_F(LifecycleTest, CloseRequestOfTheWindowManagerEndsItWithStatusZero) {
    XConnection x(display_);
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(x.waitNoVarnetWindow(milliseconds(5000)));
    Program program({}, display_);
    Window w = x.waitForVarnetWindow(WINDOW_LIMIT, &program);
    ASSERT_NE(w, 0u) << "no window; " << program.statusText() << ", stderr \"" << program.err() << "\"";
    ASSERT_TRUE(program.staysAlive(milliseconds(500))) << program.statusText();

    x.sendDeleteWindow(w);
    std::optional<int> status = program.waitExit(EXIT_LIMIT);
    ASSERT_TRUE(status.has_value()) << "still running " << EXIT_LIMIT.count() << " ms after the close request";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << describeStatus(*status) << "; stderr \"" << program.err() << "\"";
    EXPECT_FALSE(sanitizerReport(program.err())) << program.err();
    EXPECT_TRUE(x.waitNoVarnetWindow(milliseconds(5000))) << "the window outlived the process";
}

// The X server dies under the running program (terminated, or killed
// outright): the program ends with Xlib's message about the lost connection
// and a failure status, within the limit, and not through a signal.
TEST_F(LifecycleTest, DyingServerEndsItWithAMessageAndAFailureStatus) {
    const struct {
        int sig;
        const char* what;
    } cases[] = {{SIGTERM, "terminated"}, {SIGKILL, "killed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnServer server(640, 480);
        ASSERT_TRUE(server.started()) << server.error();
        Program program({}, server.display());
        {
            // Our own connection is closed before the server goes, or its
            // loss would end the test.
            XConnection x(server.display());
            ASSERT_TRUE(x.open()) << "cannot open " << server.display();
            ASSERT_NE(x.waitForVarnetWindow(WINDOW_LIMIT, &program), 0u)
                << "no window; " << program.statusText() << ", stderr \"" << program.err() << "\"";
        }
        ASSERT_TRUE(program.staysAlive(milliseconds(1000))) << program.statusText();

        server.kill(c.sig);
        std::optional<int> status = program.waitExit(EXIT_LIMIT);
        ASSERT_TRUE(status.has_value()) << "server " << c.what << ": the program still runs after "
                                        << EXIT_LIMIT.count() << " ms";
        const std::string err = program.err();
        ASSERT_TRUE(WIFEXITED(*status)) << "server " << c.what << ": " << describeStatus(*status) << "; stderr \""
                                        << err << "\"";
        EXPECT_NE(WEXITSTATUS(*status), 0) << "server " << c.what;
        EXPECT_NE(err.find(server.display()), std::string::npos)
            << "server " << c.what << ": the message must name the lost display " << server.display() << ": \""
            << err << "\"";
        EXPECT_FALSE(sanitizerReport(err)) << err;
    }
}

// The server killed while the program is writing to it. Xlib sees a dead
// server as the end of its connection when it next reads, but a write that
// has already begun when the server goes fails on a closed socket, which
// raises SIGPIPE. strace holds every write to the connection (Xlib writes it
// with writev, and sendmsg where it passes descriptors) for a moment at its
// start, so that the kill lands inside one, round after round at a different
// point of the frame. Plain write is left alone: the emulator of a cross
// build makes thousands of them for its own ends, and holding those would
// keep the window from appearing at all. A write to the closed connection must fail and be
// reported as the lost display, never end the program silently by SIGPIPE.
TEST_F(LifecycleTest, ServerKilledDuringAWriteEndsItWithAMessageEveryTime) {
    const std::string strace = findOnPath("strace");
    ASSERT_FALSE(strace.empty()) << "strace is not installed";
    const int ROUNDS = 8;
    for (int round = 0; round < ROUNDS; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        OwnServer server(640, 480);
        ASSERT_TRUE(server.started()) << server.error();
        Program program(Program::Under{{strace, "-qq", "-o", "/dev/null", "-e", "trace=writev,sendmsg", "-e",
                                        "inject=writev,sendmsg:delay_enter=20000"}},
                        {}, server.display());
        {
            XConnection x(server.display());
            ASSERT_TRUE(x.open()) << "cannot open " << server.display();
            ASSERT_NE(x.waitForVarnetWindow(WINDOW_LIMIT, &program), 0u)
                << "no window; " << program.statusText() << ", stderr \"" << program.err() << "\"";
        }
        ASSERT_TRUE(program.staysAlive(milliseconds(300 + 45 * round))) << program.statusText();
        server.kill(SIGKILL);
        std::optional<int> status = program.waitExit(EXIT_LIMIT);
        ASSERT_TRUE(status.has_value()) << "the program still runs after " << EXIT_LIMIT.count() << " ms";
        const std::string err = program.err();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0)
            << describeStatus(*status) << "; stderr \"" << err << "\"";
        EXPECT_NE(err.find(server.display()), std::string::npos)
            << "the message must name the lost display " << server.display() << ": \"" << err << "\"";
        EXPECT_FALSE(sanitizerReport(err)) << err;
    }
}

// Toolkit options that make start-up impossible end it with the toolkit's
// own message and exit status 1, never a signal, and open no window.
TEST_F(LifecycleTest, ImpossibleToolkitOptionsEndWithTheToolkitsMessage) {
    const struct {
        std::vector<std::string> args;
        const char* message;  // part of what the toolkit says
    } cases[] = {
        {{"-display", "nowhere"}, "failed to open display 'nowhere'"},
        {{"-indirect"}, "Unable to create OpenGL"},
        {{"-geometry"}, "-geometry parameter must be followed by"},
    };
    XConnection x(display_);
    ASSERT_TRUE(x.open());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        ASSERT_TRUE(x.waitNoVarnetWindow(milliseconds(5000)));
        Program program(c.args, display_);
        ASSERT_TRUE(program.started()) << program.spawnError();
        std::optional<int> status = program.waitExit(EXIT_LIMIT);
        ASSERT_TRUE(status.has_value()) << "still running after " << EXIT_LIMIT.count() << " ms";
        const std::string err = program.err();
        ASSERT_TRUE(WIFEXITED(*status)) << describeStatus(*status) << "; stderr \"" << err << "\"";
        EXPECT_EQ(WEXITSTATUS(*status), 1) << "stderr \"" << err << "\"";
        EXPECT_NE(err.find(c.message), std::string::npos) << "stderr \"" << err << "\"";
        EXPECT_FALSE(sanitizerReport(err)) << err;
        EXPECT_EQ(program.out(), "");
    }
    EXPECT_TRUE(x.waitNoVarnetWindow(milliseconds(5000))) << "a window was left behind";
}

// Arguments that are not the toolkit's are left alone: the window is the
// default one, nothing is said, the animation runs and q ends it with 113.
TEST_F(LifecycleTest, UnknownArgumentsAreIgnored) {
    XConnection x(display_);
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(x.waitNoVarnetWindow(milliseconds(5000)));
    Program program({"-foo", "bar", "--geometry", "5x5", "-geom", "7x7", "-", "--", "x", "-geometryx"}, display_);
    Window w = x.waitForVarnetWindow(WINDOW_LIMIT, &program);
    ASSERT_NE(w, 0u) << "no window; " << program.statusText() << ", stderr \"" << program.err() << "\"";
    std::optional<Geometry> g = x.geometry(w);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->w, 300) << describe(*g);
    EXPECT_EQ(g->h, 300) << describe(*g);
    ASSERT_TRUE(program.staysAlive(milliseconds(500))) << program.statusText() << "; stderr \"" << program.err() << "\"";
    EXPECT_EQ(program.err(), "");
    EXPECT_EQ(animationGoesOn(program, x, w), "");
    EXPECT_EQ(endWithQ(program, x, w), "");
}

}  // namespace
