// The X side of the screen saver: the display, the window (handed over,
// named, the root, or its own), a GL context on the window's own visual (or,
// where that visual carries no frame, on a child window of its own that
// covers it), its size, the monitors it spans, and its end.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include "app/app.h"
#include "render/render.h"
#include "saver/saver.h"

// A window of the program's own: its size, which a user may change.
static constexpr int OWN_WINDOW_W = 640;
static constexpr int OWN_WINDOW_H = 480;
// GLX's error for a drawable that is gone, counted from the extension's first
// error code (GLXBadDrawable in the protocol headers, which nothing else here needs).
static constexpr int GLX_BAD_DRAWABLE = 2;

static Display* s_display;
static Window s_window;          // the window handed over or made: its size and its end are followed
static Window s_drawable;        // where the frames go: the window, or a child of ours covering it
static int s_ownWindow;          // 1: made here; the window manager's close ends the program
static GLXContext s_context;
static Atom s_deleteWindow;      // the window manager's close, for our own window
static int s_glxErrorBase;
static volatile int s_windowGone;
static int s_drawing;            // 1 once the window and its context are ready for the frames
static int s_lastW = -1;         // the size last given to setExtents
static int s_lastH = -1;
static int s_randr;              // 1: the server lists its monitors (RandR 1.5)
static int s_randrEventBase;
static Rect s_views[MAX_VIEWS];  // one whole view on each monitor the window spans
static int32_t s_viewCount = 1;
// Frames still to clear whole: after a new layout, the parts of the window
// that no view covers any longer are cleared in every buffer of the swap
// chain once, so that no old view stays where no monitor shows it.
static constexpr int CLEAR_FRAMES = 3;
static int s_clearFrames;

// onXError: an error that names the window says it was destroyed while a
// request on it was under way, before its DestroyNotify is read. Before the
// first frame that is a window gone. Once the frames run, the process ends
// here at once, with the status of a destroyed window: the call that met the
// error goes on with what the failed request left, and Mesa's software
// driver, its question for the window's size failed, then makes a frame
// buffer of a size it never got (900 MB and half a second, seen). Any other
// error is left alone, as the toolkit's program leaves all of them.
static int onXError(Display*, XErrorEvent* error) {
    const int code = error->error_code;
    const int onDrawable = code == BadWindow || code == BadDrawable ||
                           (s_glxErrorBase != 0 && code == s_glxErrorBase + GLX_BAD_DRAWABLE);
    if (!onDrawable || (error->resourceid != s_window && error->resourceid != s_drawable)) return 0;
    if (s_drawing) _exit(0);
    s_windowGone = 1;
    return 0;
}

// onXIOError: the display is gone (the server ended, the connection broke):
// one line and a failure; Xlib allows no return from here, and the exit
// handlers would talk to the lost display again.
static int onXIOError(Display*) {
    static const char line[] = "varnet-saver: lost the connection to the X server\n";
    ssize_t written = write(2, line, sizeof line - 1);
    (void)written;
    _exit(1);
}

// hasFrameConfig: the visual can carry a double-buffered RGBA GL context with
// a depth buffer, the frame the renderer draws into.
static int hasFrameConfig(XVisualInfo* info) {
    int gl = 0, rgba = 0, doubled = 0, depth = 0;
    glXGetConfig(s_display, info, GLX_USE_GL, &gl);
    glXGetConfig(s_display, info, GLX_RGBA, &rgba);
    glXGetConfig(s_display, info, GLX_DOUBLEBUFFER, &doubled);
    glXGetConfig(s_display, info, GLX_DEPTH_SIZE, &depth);
    return gl && rgba && doubled && depth > 0;
}

// chooseFrameVisual: a visual of the screen that carries the frame, as the
// GL chooses it, or null.
static XVisualInfo* chooseFrameVisual(int screen) {
    int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
                     GLX_DEPTH_SIZE, 1, None};
    return glXChooseVisual(s_display, screen, attribs);
}

// makeOwnWindow: a top-level window titled varnet on a visual the GL chose,
// which the window manager's close ends as SIGTERM does.
static void makeOwnWindow() {
    const int screen = DefaultScreen(s_display);
    XVisualInfo* info = chooseFrameVisual(screen);
    if (info == nullptr) failLine("the X server offers no double-buffered GL visual with a depth buffer");
    const Window root = RootWindow(s_display, screen);
    XSetWindowAttributes set{};
    set.colormap = XCreateColormap(s_display, root, info->visual, AllocNone);
    set.border_pixel = 0;
    set.background_pixel = 0;
    set.event_mask = StructureNotifyMask;
    s_window = XCreateWindow(s_display, root, 0, 0, OWN_WINDOW_W, OWN_WINDOW_H, 0, info->depth, InputOutput,
                             info->visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &set);
    XFree(info);
    s_ownWindow = 1;
    XStoreName(s_display, s_window, "varnet");
    XClassHint classHint{const_cast<char*>("varnet-saver"), const_cast<char*>("varnet-saver")};
    XSetClassHint(s_display, s_window, &classHint);
    s_deleteWindow = XInternAtom(s_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(s_display, s_window, &s_deleteWindow, 1);
    XMapWindow(s_display, s_window);
}

// makeChild: a window of ours that covers the one handed over, on a visual
// that carries the frame. A daemon may hand over a window whose visual has
// no depth buffer (or no back buffer); drawn into directly, the sheets would
// be drawn with no hidden surfaces, or not at all. The child selects no
// input, so every key and pointer event still reaches the daemon's window.
static Window makeChild(XVisualInfo* info, int w, int h) {
    XSetWindowAttributes set{};
    set.colormap = XCreateColormap(s_display, RootWindow(s_display, info->screen), info->visual, AllocNone);
    set.border_pixel = 0;
    set.background_pixel = 0;
    set.override_redirect = True;  // over the root, no window manager takes it
    const Window child = XCreateWindow(s_display, s_window, 0, 0, w > 0 ? w : 1, h > 0 ? h : 1, 0, info->depth,
                                       InputOutput, info->visual,
                                       CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect, &set);
    XMapWindow(s_display, child);
    return child;
}

// followSize: the extents for a new window size, at most what the GL draws;
// a child of ours takes the new size too.
static void followSize(int w, int h) {
    if (w == s_lastW && h == s_lastH) return;
    s_lastW = w;
    s_lastH = h;
    if (s_drawable != s_window) XResizeWindow(s_display, s_drawable, w > 0 ? w : 1, h > 0 ? h : 1);
    setExtents(w < g_maxViewW ? w : g_maxViewW, h < g_maxViewH ? h : g_maxViewH);
}

// layOut: the views from the monitors the server lists and where the window
// lies on the root; a server without RandR 1.5 gives one view.
static void layOut() {
    const int w = s_lastW > 0 ? s_lastW : 1;
    const int h = s_lastH > 0 ? s_lastH : 1;
    Rect monitors[MAX_VIEWS];
    int32_t count = 0;
    Rect window{0, 0, w, h};
    if (s_randr) {
        const Window root = DefaultRootWindow(s_display);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(s_display, s_window, root, 0, 0, &x, &y, &child);
        window.x = x;
        window.y = y;
        int listed = 0;
        XRRMonitorInfo* info = XRRGetMonitors(s_display, root, True, &listed);
        for (int i = 0; info != nullptr && i < listed && count < MAX_VIEWS; i++)
            monitors[count++] = Rect{info[i].x, info[i].y, info[i].width, info[i].height};
        if (info != nullptr) XRRFreeMonitors(info);
    }
    s_viewCount = layViews(monitors, count, window, s_views);
    s_clearFrames = CLEAR_FRAMES;
}

// watchMonitors: RandR's notices of a changed screen, output or CRTC, where
// the server lists monitors.
static void watchMonitors() {
    int errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(s_display, &s_randrEventBase, &errorBase)) return;
    if (!XRRQueryVersion(s_display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) return;
    s_randr = 1;
    XRRSelectInput(s_display, DefaultRootWindow(s_display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

// openWindow: a window handed over is checked first (it must exist, and its
// visual must carry the frame); its size is followed through its structure
// events, the one kind every client may select on any window.
void openWindow(WindowSource source, unsigned long id) {
    s_display = XOpenDisplay(nullptr);
    if (s_display == nullptr) {
        if (*XDisplayName(nullptr) == '\0') failLine("no display: DISPLAY is not set");
        failLine("cannot open the display \"%s\"", XDisplayName(nullptr));
    }
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
    int eventBase = 0;
    if (!glXQueryExtension(s_display, &s_glxErrorBase, &eventBase))
        failLine("the X server \"%s\" has no GLX extension", DisplayString(s_display));

    if (source == WINDOW_OWN) makeOwnWindow();
    else if (source == WINDOW_ROOT) s_window = DefaultRootWindow(s_display);
    else s_window = static_cast<Window>(id);

    XWindowAttributes attrs{};
    const Status found = XGetWindowAttributes(s_display, s_window, &attrs);
    XSync(s_display, False);
    if (!found || s_windowGone) failLine("no window 0x%lx on the display \"%s\"", s_window, DisplayString(s_display));
    if (!s_ownWindow) XSelectInput(s_display, s_window, StructureNotifyMask);

    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attrs.visual);
    wanted.screen = XScreenNumberOfScreen(attrs.screen);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(s_display, VisualIDMask | VisualScreenMask, &wanted, &count);
    s_drawable = s_window;
    if (info == nullptr || !hasFrameConfig(info)) {
        if (info != nullptr) XFree(info);
        info = chooseFrameVisual(wanted.screen);
        if (info == nullptr)
            failLine("window 0x%lx has visual 0x%lx, which has no double-buffered GL configuration with a depth "
                     "buffer, and the X server offers no visual that has one",
                     s_window, wanted.visualid);
        s_drawable = makeChild(info, attrs.width, attrs.height);
    }
    s_context = glXCreateContext(s_display, info, nullptr, True);
    XFree(info);
    if (s_context == nullptr) failLine("cannot make a GL context for window 0x%lx", s_window);
    const Bool current = glXMakeCurrent(s_display, s_drawable, s_context);
    XSync(s_display, False);
    if (s_windowGone) return;  // destroyed since it was found: ends as a destroyed window does
    if (!current) failLine("cannot draw into window 0x%lx with GL", s_window);

    queryViewLimit();
    followSize(attrs.width, attrs.height);
    watchMonitors();
    layOut();
    s_drawing = 1;
}

// pumpEvents: a new size or place of the window, or a change of the
// monitors, lays the views out anew once the queue is read.
void pumpEvents() {
    int relay = 0;
    while (XPending(s_display) > 0) {
        XEvent event;
        XNextEvent(s_display, &event);
        if (s_randr && (event.type == s_randrEventBase + RRScreenChangeNotify ||
                        event.type == s_randrEventBase + RRNotify)) {
            XRRUpdateConfiguration(&event);
            relay = 1;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == s_window) {
            followSize(event.xconfigure.width, event.xconfigure.height);
            relay = 1;
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == s_window) {
            s_windowGone = 1;
        } else if (event.type == ClientMessage && s_ownWindow &&
                   static_cast<Atom>(event.xclient.data.l[0]) == s_deleteWindow) {
            g_stopRequested = 1;
        }
    }
    if (relay && !s_windowGone) layOut();
}

void drawWindowFrame() {
    drawViews(s_views, s_viewCount, s_lastW, s_lastH, s_clearFrames > 0 ? 1 : 0);
    if (s_clearFrames > 0) s_clearFrames--;
}

void swapFrame() { glXSwapBuffers(s_display, s_drawable); }

int windowGone() { return s_windowGone; }

// closeWindow: only what is still queued goes out; the process's exit closes
// the connection, and the server then frees the context and our own window.
// Letting go of them here, the GL driver would be unloaded with its memory
// unfreed, and the exit would only take longer.
void closeWindow() { XFlush(s_display); }
