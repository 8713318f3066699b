// Shared pieces of the hostile-input tests: the program as a child process
// (from support/child.h), an X server of a test's own, a real window manager
// on it, and Xlib views of the program's window (its real geometry, every
// size it took, its size hints, its pixels, a window manager's close
// request). Every wait is bounded.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include "support/child.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace robust {

using child::Clock;
using child::milliseconds;

// How long one external command, a window's appearance or the program's end
// may take before a test gives up.
using child::COMMAND_LIMIT_S;
inline constexpr milliseconds WINDOW_LIMIT{15000};
using child::EXIT_LIMIT;

using child::CommandResult;
using child::describeStatus;
using child::runCommand;
using child::xdotool;

// One run of the program under test with the given arguments on the given
// display (nullopt: no DISPLAY at all); see child::Program.
class Program : public child::Program {
public:
    Program(const std::vector<std::string>& args, std::optional<std::string> display)
        : child::Program(child::ownProgram(VARNET_BIN, args), display) {}
    // The same started through `launcher`, a program and its options that
    // run the program under test (a tracer, say).
    struct Under {
        std::vector<std::string> launcher;
    };
    Program(const Under& under, const std::vector<std::string>& args, std::optional<std::string> display)
        : child::Program(launched(under, args), display) {}

private:
    static std::vector<std::string> launched(const Under& under, const std::vector<std::string>& args) {
        std::vector<std::string> all = under.launcher;
        const std::vector<std::string> own = child::ownProgram(VARNET_BIN, args);
        all.insert(all.end(), own.begin(), own.end());
        return all;
    }
};

// An X server of the test's own (Xvfb on a free display), for the cases that
// must not disturb the shared one, such as killing the server.
class OwnServer {
public:
    // `extra`: further options for the server, such as an extension left out.
    OwnServer(int width, int height, const std::vector<std::string>& extra = {});
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool started() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }
    // Sends `sig` to the server and reaps it within the exit limit.
    bool kill(int sig);

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

// The path of a program found on PATH; empty if there is none.
std::string findOnPath(const std::string& name);

// A real window manager (openbox) on a display, ended by the destructor.
class WindowManager {
public:
    explicit WindowManager(const std::string& display);
    // Waits until it manages the screen: it owns the screen's WM_S0
    // selection and has announced itself on the root window, which it does
    // once it redirects the root's children's map and configure requests,
    // and it has framed and shown a window of ours.
    bool waitManaging(milliseconds limit);
    bool running() { return program_.running(); }
    std::string statusText() { return program_.statusText(); }
    std::string err() const { return program_.err(); }

private:
    bool framesAWindow(Display* d, Clock::time_point deadline);

    std::string display_;
    child::Program program_;
};

// Where the window is on the screen (its inside, without border) and how big.
struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool viewable = false;
};
std::string describe(const Geometry& g);

// A connection to one display; X errors are counted instead of ending the
// test (a window may vanish under a request).
class XConnection {
public:
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }
    bool open() const { return display_ != nullptr; }
    int screenWidth() const;
    int screenHeight() const;

    // The windows named exactly "varnet", mapped or not, among the root's
    // children and, where a window manager has put them into frames, their
    // descendants.
    std::vector<Window> varnetWindows();
    // Waits until no window named "varnet" is left (the server removes a
    // client's windows a moment after its connection closes).
    bool waitNoVarnetWindow(milliseconds limit);
    // Waits for exactly one viewable window named "varnet"; 0 if none came
    // (or if the program, where given, ended first).
    Window waitForVarnetWindow(milliseconds limit, Program* program = nullptr);
    std::optional<Geometry> geometry(Window w);
    // Waits until the window has the given size; its last geometry either way.
    std::optional<Geometry> waitForSize(Window w, int width, int height, milliseconds limit);
    // Waits until `done` holds for the geometry; the last geometry either way.
    template <class Pred>
    std::optional<Geometry> waitFor(Window w, Pred done, milliseconds limit);

    // The window's parent: the root, or a window manager's frame.
    Window parent(Window w);
    // The window's WM_NORMAL_HINTS; nullopt if it has none.
    std::optional<XSizeHints> normalHints(Window w);
    // From now on every size the window takes is reported to this connection
    // (ConfigureNotify), as the server makes it or a window manager reports it.
    void watchSizes(Window w);
    // The sizes reported since the last call, oldest first.
    std::vector<std::pair<int, int>> sizesSeen(Window w);

    // Sends the close request that a window manager sends for its close button.
    void sendDeleteWindow(Window w);
    // The window's pixels on the visible part of it (RGB bytes, row by row);
    // empty if nothing of it is on the screen or the grab fails.
    std::vector<unsigned char> grab(Window w);
    // Iconifies the window as a client asks and as a window manager then
    // does it (unmapped, WM_STATE iconic), and brings it back the same way.
    void iconify(Window w);
    void restore(Window w);
    // A plain window of its own, e.g. to cover another one; 0 on failure.
    Window coverWith(int x, int y, int width, int height);
    void destroy(Window w);

private:
    Display* display_ = nullptr;
};

// The largest viewport that the GL of this display reports, read through a
// GLX context of the test's own (independently of the program).
struct ViewLimit {
    int w = 0, h = 0;
};
std::optional<ViewLimit> queryViewLimit(const std::string& display);

// The program runs on: it stays alive, and two grabs half a second apart
// differ and are not all black. An empty string when it does; else why not.
std::string animationGoesOn(Program& program, XConnection& x, Window w);

// Focuses the window, sends q and expects exit status 113 within the limit;
// an empty string when that happened, else what happened instead.
std::string endWithQ(Program& program, XConnection& x, Window w);

// Lines of a text, without their newlines.
std::vector<std::string> lines(const std::string& text);

// The program's own 32-bit globals, read from its memory: /proc/PID/mem at
// the address nm gives for each in the program's file, moved to where the
// kernel loaded that file. Under an emulator (VARNET_LAUNCHER) the process
// is the emulator and its memory not laid out as the file says, so there
// error() says why and every read is nullopt.
class ProgramMemory {
public:
    explicit ProgramMemory(pid_t pid);
    ~ProgramMemory();
    ProgramMemory(const ProgramMemory&) = delete;
    ProgramMemory& operator=(const ProgramMemory&) = delete;
    const std::string& error() const { return error_; }
    std::optional<int32_t> read(const std::string& symbol) const;

private:
    int fd_ = -1;
    uintptr_t base_ = 0;
    std::vector<std::pair<std::string, uintptr_t>> symbols_;
    std::string error_;
};

template <class Pred>
std::optional<Geometry> XConnection::waitFor(Window w, Pred done, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::optional<Geometry> g;
    for (;;) {
        g = geometry(w);
        if (g && done(*g)) return g;
        if (Clock::now() >= deadline) return g;
        XSync(display_, False);
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace robust
