// GoogleTest before Xlib, whose macros (None, Bool) it would trip over.
#include <gtest/gtest.h>

#include "harness.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts a private X server and a window manager as child processes, then looks at and drives the
// tested program's window through Xlib, xdotool and /proc. Failure comes back as an empty
// optional, a zero window, false or a text saying why, so the calling test decides what to make of
// it. Waiting is done by polling against a deadline, with short sleeps in between. X errors go
// into one process-wide counter, which geometry() and grab() compare before and after their
// requests. The wait functions build on geometry() and varnetWindows(), and the whole-program
// checks at the end build on those and on grab().
extern char** environ;

namespace robust {

namespace {

void pause(milliseconds span) { std::this_thread::sleep_for(span); }

// Only ever grows and is shared by all connections. Callers remember its value and compare after
// an XSync, since errors arrive asynchronously.
int g_xErrors = 0;

// Counts X errors instead of ending the test: a window may go away between
// finding it and asking about it.
int countError(Display*, XErrorEvent*) {
    g_xErrors++;
    return 0;
}

}  // namespace

// On any failure display_ stays empty, which is what started() tests, and error_ says why. After a
// timeout pid_ stays set, so the destructor still ends the server.
OwnServer::OwnServer(int width, int height, const std::vector<std::string>& extra) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    // The 3 after -displayfd must match the descriptor that the spawn actions below set up. A size
    // of 1024 by 768 becomes the screen "1024x768x24". With -noreset the server keeps its state
    // when its last client disconnects.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<char*> argp = child::pointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The read end goes first: it may itself be descriptor 3.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    int spawnError = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end: otherwise a server that dies early would never
    // cause an end of file on the pipe, and the loop below would run its full 10 s.
    close(fds[1]);
    // posix_spawnp returns the error number instead of setting errno. The pid is not meaningful
    // then, so it goes back to -1 and kill() leaves it alone.
    if (spawnError != 0) {
        close(fds[0]);
        pid_ = -1;
        error_ = std::string("cannot start Xvfb: ") + strerror(spawnError);
        return;
    }
    // Xvfb writes the display number and a newline once it accepts clients.
    std::string number;
    const auto deadline = Clock::now() + milliseconds(10000);
    // The number can arrive in pieces, so reading goes on until the newline: "1" and then "2\n"
    // give display ":12". Polling for 100 ms at a time lets the deadline be checked even when
    // nothing arrives.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c[16];
        ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb gave no display number within 10 s";
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
}

OwnServer::~OwnServer() { kill(SIGTERM); }

// True means the server ended within the limit or was gone already; false means that SIGKILL was
// needed. Either way it is reaped and pid_ is -1 afterwards, so a second call, such as the
// destructor's after a test's own, does nothing and cannot signal an unrelated process that got
// the same number.
bool OwnServer::kill(int sig) {
    // Besides skipping a server that never started, this keeps -1 from reaching ::kill, where it
    // would address every process the user may signal.
    if (pid_ <= 0) return true;
    ::kill(pid_, sig);
    const auto deadline = Clock::now() + EXIT_LIMIT;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        // An error other than EINTR, such as ECHILD, means there is no child left to wait for, so
        // it counts as ended.
        if (r == pid_ || (r < 0 && errno != EINTR)) {
            pid_ = -1;
            return true;
        }
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            // This wait may block without a limit of its own because SIGKILL cannot be caught or
            // ignored.
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return false;
        }
        pause(milliseconds(10));
    }
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH stands for the current directory: with "/usr/bin::/bin" the
        // second candidate is "./name". The first executable match wins, in the order of PATH.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// No session manager to register with; the rest is openbox's default setup.
WindowManager::WindowManager(const std::string& display)
    : display_(display), program_({findOnPath("openbox"), "--sm-disable"}, display) {}

// Works in two stages under one deadline: first the window manager's announcement, then a trial
// with real windows. It gives up early when the window manager ends, and uses a connection of its
// own that is closed before returning.
bool WindowManager::waitManaging(milliseconds limit) {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    const Atom selection = XInternAtom(d, "WM_S0", False);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = Clock::now() + limit;
    bool managing = false;
    while (!managing && program_.running()) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The property must exist, have type WINDOW and hold exactly one item. XGetWindowProperty
        // also returns Success for a missing property, but with type None, so the return value
        // alone proves nothing.
        const bool announced = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                                  &format, &count, &after, &data) == Success &&
                               type == XA_WINDOW && count == 1;
        if (data) XFree(data);
        managing = announced && XGetSelectionOwner(d, selection) != 0;
        if (managing || Clock::now() >= deadline) break;
        pause(milliseconds(20));
    }
    // Owning the screen is not yet framing windows: openbox announces itself
    // a moment before it redirects map requests, and a window mapped in
    // between stays outside it for good. Windows of our own, mapped until one
    // is taken into a frame and shown, say that it frames the next one.
    if (managing) managing = framesAWindow(d, deadline);
    XCloseDisplay(d);
    return managing;
}

// Whether a window of ours is taken into a frame and shown by the deadline;
// one left unframed for a while was mapped too early and is tried again.
bool WindowManager::framesAWindow(Display* d, Clock::time_point deadline) {
    const Window root = DefaultRootWindow(d);
    bool framed = false;
    // Each round maps a fresh probe and gives it up to 2 s, cut short by the overall deadline.
    // With 3 s left, the first probe gets 2 s and the second about 1 s.
    while (!framed && program_.running() && Clock::now() < deadline) {
        const Window probe = XCreateSimpleWindow(d, root, 0, 0, 40, 30, 0, 0, 0);
        XStoreName(d, probe, "window-manager probe");
        XMapWindow(d, probe);
        XSync(d, False);
        const auto retry = std::min(deadline, Clock::now() + milliseconds(2000));
        while (!framed && program_.running() && Clock::now() < retry) {
            Window r = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XWindowAttributes a;
            // A framed window has the frame as its parent instead of the root. Being viewable also
            // requires all its ancestors to be mapped, so a frame that is not shown yet does not
            // count.
            if (XQueryTree(d, probe, &r, &parent, &children, &count) && XGetWindowAttributes(d, probe, &a))
                framed = parent != root && a.map_state == IsViewable;
            if (children) XFree(children);
            if (!framed) pause(milliseconds(20));
        }
        // The probe goes away whether or not it was framed, and the sync makes the server carry
        // that out before the next round or the caller's own windows.
        XDestroyWindow(d, probe);
        XSync(d, False);
    }
    return framed;
}

std::string describe(const Geometry& g) {
    std::ostringstream out;
    out << g.w << "x" << g.h << " at (" << g.x << ", " << g.y << ")" << (g.viewable ? "" : ", not viewable");
    return out.str();
}

// The error handler belongs to the whole process, so it covers other connections too, and it stays
// in place after this object is gone. If opening fails display_ is null; check open() before using
// the other methods, which pass it to Xlib unchecked.
XConnection::XConnection(const std::string& display) {
    XSetErrorHandler(countError);
    display_ = XOpenDisplay(display.c_str());
}

XConnection::~XConnection() {
    if (display_) XCloseDisplay(display_);
}

int XConnection::screenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XConnection::screenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

// Adds the windows named "varnet" at and below `w` to `found`.
static void findVarnet(Display* d, Window w, std::vector<Window>& found) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::strcmp(name, "varnet") == 0;
        XFree(name);
        if (match) {
            found.push_back(w);
            // The search stops at a match, so a window of the same name inside it is not counted
            // as a second one.
            return;
        }
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // A window that vanished since its parent was listed ends just this branch of the search.
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; i++) findVarnet(d, children[i], found);
    if (children) XFree(children);
}

// The tree can change while it is being walked, since each level is a separate request. The result
// is a snapshot, and a window in it may already be gone when the caller uses it.
std::vector<Window> XConnection::varnetWindows() {
    std::vector<Window> found;
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; i++) findVarnet(display_, children[i], found);
    if (children) XFree(children);
    return found;
}

bool XConnection::waitNoVarnetWindow(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (varnetWindows().empty()) return true;
        if (Clock::now() >= deadline) return false;
        pause(milliseconds(20));
    }
}

// More than one window of that name is not accepted; the wait goes on until one is left or time
// runs out. The deadline is checked after the look, so even a limit of zero looks once.
Window XConnection::waitForVarnetWindow(milliseconds limit, Program* program) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (program && !program->running()) return 0;
        std::vector<Window> all = varnetWindows();
        if (all.size() == 1) {
            std::optional<Geometry> g = geometry(all[0]);
            if (g && g->viewable) return all[0];
        }
        if (Clock::now() >= deadline) return 0;
        pause(milliseconds(20));
    }
}

// Returns nullopt when the window disappears at any point between the requests, so a caller never
// gets a size paired with a position that could not be determined.
std::optional<Geometry> XConnection::geometry(Window w) {
    XWindowAttributes a;
    const int errorsBefore = g_xErrors;
    if (!XGetWindowAttributes(display_, w, &a)) return std::nullopt;
    Window child = 0;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, which under a window manager is the
    // frame. Translating the window's own (0, 0) to the root gives the position on the screen.
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    XSync(display_, False);
    if (g_xErrors != errorsBefore) return std::nullopt;
    return Geometry{x, y, a.width, a.height, a.map_state == IsViewable};
}

std::optional<Geometry> XConnection::waitForSize(Window w, int width, int height, milliseconds limit) {
    return waitFor(w, [=](const Geometry& g) { return g.w == width && g.h == height; }, limit);
}

Window XConnection::parent(Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

std::optional<XSizeHints> XConnection::normalHints(Window w) {
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    long supplied = 0;
    // The mask of supplied fields is not passed on; callers see from hints.flags which fields were
    // set.
    if (!XGetWMNormalHints(display_, w, &hints, &supplied)) return std::nullopt;
    return hints;
}

// Call this before the change to be observed, as earlier sizes are not reported. The sync makes
// sure that the server has the selection before the method returns. XSelectInput replaces any
// event mask this connection had on the window.
void XConnection::watchSizes(Window w) {
    XSelectInput(display_, w, StructureNotifyMask);
    XSync(display_, False);
}

// The sync brings in all events the server has sent so far, and the loop takes them off the queue,
// so the next call starts afresh. Moves also cause ConfigureNotify, so the same size can appear
// several times in a row.
std::vector<std::pair<int, int>> XConnection::sizesSeen(Window w) {
    XSync(display_, False);
    std::vector<std::pair<int, int>> sizes;
    XEvent e;
    while (XCheckTypedWindowEvent(display_, w, ConfigureNotify, &e)) {
        sizes.emplace_back(e.xconfigure.width, e.xconfigure.height);
    }
    return sizes;
}

void XConnection::sendDeleteWindow(Window w) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask and no propagation, the server delivers the event to the client
    // that created the window, whatever events that client selected.
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
}

std::vector<unsigned char> XConnection::grab(Window w) {
    std::vector<unsigned char> rgb;
    std::optional<Geometry> g = geometry(w);
    if (!g || !g->viewable) return rgb;
    // The part of the window on the screen, at most 256 x 256 from its middle.
    const int left = std::max(g->x, 0), top = std::max(g->y, 0);
    const int right = std::min(g->x + g->w, screenWidth()), bottom = std::min(g->y + g->h, screenHeight());
    // Nothing of the window is on the screen. XGetImage on a viewable window fails with BadMatch
    // if the area reaches off the screen, hence the clipping.
    if (right <= left || bottom <= top) return rgb;
    int cw = std::min(right - left, 256), ch = std::min(bottom - top, 256);
    const int cx = left + (right - left - cw) / 2 - g->x, cy = top + (bottom - top - ch) / 2 - g->y;
    const int errorsBefore = g_xErrors;
    XImage* image = XGetImage(display_, w, cx, cy, static_cast<unsigned>(cw), static_cast<unsigned>(ch), AllPlanes,
                              ZPixmap);
    XSync(display_, False);
    if (!image || g_xErrors != errorsBefore) {
        if (image) XDestroyImage(image);
        return rgb;
    }
    for (int y = 0; y < ch; y++) {
        for (int x = 0; x < cw; x++) {
            unsigned long p = XGetPixel(image, x, y);
            // Masks the channel and shifts it down by the mask's trailing zero bits: with a red
            // mask of 0xff0000 the pixel 0x123456 gives 0x12.
            rgb.push_back(static_cast<unsigned char>((p & image->red_mask) >> __builtin_ctzl(image->red_mask)));
            rgb.push_back(static_cast<unsigned char>((p & image->green_mask) >> __builtin_ctzl(image->green_mask)));
            rgb.push_back(static_cast<unsigned char>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
        }
    }
    XDestroyImage(image);
    return rgb;
}

// Sets WM_STATE as a window manager keeps it for a client window.
static void setWmState(Display* d, Window w, long state) {
    Atom wmState = XInternAtom(d, "WM_STATE", False);
    // Xlib takes property data of format 32 as an array of long, even where long has 64 bits. The
    // second item is the icon window, here none.
    long data[2] = {state, static_cast<long>(None)};
    XChangeProperty(d, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
}

// XIconifyWindow only sends a request to the root window, which has no effect without a window
// manager. The two steps after it do that job, with the state set first so that a client reacting
// to the unmapping already finds it iconic.
void XConnection::iconify(Window w) {
    XIconifyWindow(display_, w, DefaultScreen(display_));
    setWmState(display_, w, IconicState);
    XUnmapWindow(display_, w);
    XSync(display_, False);
}

void XConnection::restore(Window w) {
    setWmState(display_, w, NormalState);
    XMapWindow(display_, w);
    XSync(display_, False);
}

Window XConnection::coverWith(int x, int y, int width, int height) {
    const int screen = DefaultScreen(display_);
    Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                   WhitePixel(display_, screen));
    XMapRaised(display_, w);
    XSync(display_, False);
    return w;
}

void XConnection::destroy(Window w) {
    XDestroyWindow(display_, w);
    XSync(display_, False);
}

std::optional<ViewLimit> queryViewLimit(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return std::nullopt;
    // GLX_RGBA and GLX_DOUBLEBUFFER are flags without a value, while GLX_DEPTH_SIZE takes one: at
    // least 1 bit. None ends the list.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(d, DefaultScreen(d), attributes);
    std::optional<ViewLimit> limit;
    if (visual) {
        XSetWindowAttributes wa;
        std::memset(&wa, 0, sizeof wa);
        // The GL visual may differ from the root's, and the server refuses a window whose colormap
        // does not belong to its visual.
        wa.colormap = XCreateColormap(d, DefaultRootWindow(d), visual->visual, AllocNone);
        Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 16, 16, 0, visual->depth, InputOutput,
                                 visual->visual, CWColormap, &wa);
        GLXContext context = glXCreateContext(d, visual, nullptr, True);
        // GL can be asked only while a context is current. If any step up to here fails, limit
        // stays empty and the cleanup below still runs for what was created.
        if (context && glXMakeCurrent(d, w, context)) {
            GLint dims[2] = {0, 0};
            glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
            limit = ViewLimit{dims[0], dims[1]};
            // Releases the context first, because destroying one that is still current is put off
            // until it no longer is.
            glXMakeCurrent(d, None, nullptr);
        }
        if (context) glXDestroyContext(d, context);
        XDestroyWindow(d, w);
        XFreeColormap(d, wa.colormap);
        XFree(visual);
    }
    XCloseDisplay(d);
    return limit;
}

std::string animationGoesOn(Program& program, XConnection& x, Window w) {
    // Up to five seconds for two grabs, 300 ms apart, that differ and show
    // something other than black.
    const auto deadline = Clock::now() + milliseconds(5000);
    std::vector<unsigned char> before = x.grab(w);
    std::string last = "no grab of the window succeeded";
    while (Clock::now() < deadline) {
        pause(milliseconds(300));
        if (!program.running()) return "the program ended: " + program.statusText() + "; stderr \"" + program.err() + "\"";
        std::vector<unsigned char> after = x.grab(w);
        const bool lit = std::any_of(after.begin(), after.end(), [](unsigned char c) { return c != 0; });
        // An empty grab on either side is a failure to see the window and not a change in it, so
        // both must hold pixels.
        if (!after.empty() && !before.empty() && lit && after != before) return "";
        // This case has to come first: an empty grab has no lit byte either and would otherwise be
        // reported as black.
        if (after.empty()) {
            last = "no grab of the window succeeded";
        } else if (!lit) {
            last = "the window shows only black";
        } else {
            last = "two grabs 300 ms apart are identical";
        }
        // Each grab is compared with the one just before it. After a failed grab, two good ones in
        // a row are needed.
        before = after;
    }
    return last + " (within 5 s)";
}

// Checks each step separately, so that a failure of xdotool is not mistaken for the program
// ignoring the key.
std::string endWithQ(Program& program, XConnection& x, Window w) {
    std::optional<Geometry> g = x.geometry(w);
    if (!g) return "the window is gone before q";
    const std::string id = std::to_string(w);
    // The pointer into the visible part of the window (without --sync, which
    // waits for ever where the pointer is there already), then the focus.
    const int px = std::clamp(g->x + std::min(g->w, 100) / 2, 0, x.screenWidth() - 1);
    const int py = std::clamp(g->y + std::min(g->h, 100) / 2, 0, x.screenHeight() - 1);
    CommandResult move = xdotool({"mousemove", std::to_string(px), std::to_string(py)});
    if (!move.ok()) return "moving the pointer: " + move.describe();
    CommandResult focus = xdotool({"windowfocus", "--sync", id});
    if (!focus.ok()) return "focusing the window: " + focus.describe();
    CommandResult key = xdotool({"key", "q"});
    if (!key.ok()) return "sending q: " + key.describe();
    std::optional<int> status = program.waitExit(EXIT_LIMIT);
    if (!status) return "the program did not end within " + std::to_string(EXIT_LIMIT.count()) + " ms of q";
    // Death by a signal has no exit status, so WIFEXITED must hold before WEXITSTATUS means
    // anything.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 113) {
        return "q ended it with " + describeStatus(*status) + " instead of exit status 113; stderr \"" +
               program.err() + "\"";
    }
    return "";
}

// A newline at the end adds no empty line: "a\nb\n" gives "a" and "b". Empty lines in between are
// kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

// Every early return leaves fd_ at -1 and a reason in error_, and read() relies on that descriptor
// alone to tell whether the setup worked.
ProgramMemory::ProgramMemory(pid_t pid) {
    const char* launcher = std::getenv("VARNET_LAUNCHER");
    if (launcher != nullptr && *launcher != '\0') {
        error_ = std::string("the program runs under ") + launcher + ", whose memory is not laid out as its file";
        return;
    }
    CommandResult nm = runCommand({"nm", "--defined-only", VARNET_BIN});
    if (!nm.ok()) {
        error_ = "nm " + std::string(VARNET_BIN) + ": " + nm.describe();
        return;
    }
    for (const std::string& line : lines(nm.out)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line of nm holds an address in hexadecimal, a type letter and a name; lines with fewer
        // fields are skipped. Names are kept as nm prints them, without demangling, and read()
        // must be given that form.
        if (fields >> address >> type >> name) symbols_.emplace_back(name, std::stoull(address, nullptr, 16));
    }
    // The file's first mapping, at offset 0, is where its address 0 went.
    char exe[4096];
    // readlink adds no terminating zero, so its result is used together with the length n. If it
    // fails, the loop below is not entered and base_ stays 0.
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (n > 0 && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, mode, offset, device, inode, path;
        fields >> range >> mode >> offset >> device >> inode >> path;
        if (path == std::string(exe, static_cast<size_t>(n)) && std::stoull(offset, nullptr, 16) == 0) {
            // The range looks like "555555554000-555555555000"; the conversion stops at the dash
            // and so yields the start.
            base_ = std::stoull(range, nullptr, 16);
            break;
        }
    }
    if (base_ == 0) {
        error_ = "no mapping of the program's file in /proc/" + std::to_string(pid) + "/maps";
        return;
    }
    fd_ = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) error_ = "/proc/" + std::to_string(pid) + "/mem: " + std::strerror(errno);
}

ProgramMemory::~ProgramMemory() {
    if (fd_ >= 0) close(fd_);
}

// Opens nothing anew, so each call sees the value the running program holds at that moment. The
// first symbol with the name wins if there are several.
std::optional<int32_t> ProgramMemory::read(const std::string& symbol) const {
    if (fd_ < 0) return std::nullopt;
    for (const auto& [name, address] : symbols_) {
        if (name != symbol) continue;
        int32_t value = 0;
        // With a base of 0x555555554000 and a symbol at 0x4010 this reads four bytes at
        // 0x555555558010. A short or failed read, for example after the program ended, gives
        // nullopt instead of a partial value.
        if (pread(fd_, &value, sizeof value, static_cast<off_t>(base_ + address)) != sizeof value) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace robust
