// The window the toolkit's -geometry option asks for, checked before the
// toolkit reads it, and the largest viewport the GL can draw.
//
// The toolkit parses the option with Xlib's XParseGeometry and uses a size or
// position only where the string gives one; a size it is not given, or one
// the server or the GL cannot make, ends in a window of random size or in a
// crash. The check reads the same string with the same parser and, where the
// toolkit would go wrong, asks for its default size instead.
//
// A window larger than the viewport limit is also held off at the source: the
// window manager is told the limit as the window's largest size, so that no
// user, layout or client going through it can make the window so large that
// the GL driver fails before the program has heard of the new size.
//
// At exit, a frame that the GL driver still puts into the window after the
// toolkit has destroyed it is let go, so that the status stays the one the
// program is exiting with.
#include <GL/glut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"

static_assert(MAX_WINDOW_SIDE == 16384, "the message below names the largest side");

// checkGeometry: the toolkit takes the last -geometry on the line and skips
// the value of -display; everything else is left to it.
GeometryFix checkGeometry(int argc, char** argv) {
    GeometryFix fix = {0, 0, 0, 0, 0, 0, 0, nullptr, nullptr};
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "-geometry") == 0) {
            value = argv[++i];
        } else if (std::strcmp(argv[i], "-display") == 0) {
            i++;
        }
    }
    if (value == nullptr) return fix;

    int x = 0, y = 0;
    unsigned int w = 0, h = 0;
    const int mask = XParseGeometry(value, &x, &y, &w, &h);
    const bool hasW = (mask & WidthValue) != 0, hasH = (mask & HeightValue) != 0;
    if (hasW && hasH && w >= 1 && h >= 1 && w <= MAX_WINDOW_SIDE && h <= MAX_WINDOW_SIDE) return fix;

    fix.resize = 1;
    fix.value = value;
    if (hasW && hasH) {
        fix.complain = 1;
        fix.reason = "each side must be 1..16384";
    } else if (hasW || hasH) {
        fix.complain = 1;
        fix.reason = "only one side of the size is given";
    } else if ((mask & (XValue | YValue)) == 0) {
        fix.complain = 1;
        fix.reason = "it is not a window geometry";
    }
    // The toolkit places a window from the right or bottom edge with the size
    // it had then; that size was not the one the window gets, so the place is
    // worked out again from the default size.
    if ((mask & XValue) && (mask & YValue) && (mask & (XNegative | YNegative))) {
        fix.place = 1;
        fix.x = x;
        fix.y = y;
        fix.fromRight = (mask & XNegative) ? 1 : 0;
        fix.fromBottom = (mask & YNegative) ? 1 : 0;
    }
    return fix;
}

// applyGeometry: runs between glutInit and the window's creation.
void applyGeometry(const GeometryFix& fix) {
    if (fix.complain) {
        std::fprintf(stderr, "varnet: -geometry \"%s\": %s; using the default size %dx%d\n", fix.value, fix.reason,
                     DEFAULT_WINDOW_SIDE, DEFAULT_WINDOW_SIDE);
    }
    if (fix.resize) glutInitWindowSize(DEFAULT_WINDOW_SIDE, DEFAULT_WINDOW_SIDE);
    if (fix.place) {
        const int x = fix.fromRight ? glutGet(GLUT_SCREEN_WIDTH) + fix.x - DEFAULT_WINDOW_SIDE : fix.x;
        const int y = fix.fromBottom ? glutGet(GLUT_SCREEN_HEIGHT) + fix.y - DEFAULT_WINDOW_SIDE : fix.y;
        glutInitWindowPosition(x, y);
    }
}

// queryViewLimit: the GL clamps a viewport to these sides; a window larger
// than them is not drawn whole, and some drivers fail drawing it at all.
void queryViewLimit() {
    GLint dims[2] = {g_maxViewW, g_maxViewH};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    g_maxViewW = dims[0];
    g_maxViewH = dims[1];
}

namespace {

// The program's window, and the X error handler in place before the one
// installed at exit.
Window g_exitWindow = 0;
XErrorHandler g_xErrorBefore = nullptr;

// onXErrorAtExit: the toolkit's teardown (its atexit handler) destroys the
// window while a GL driver that presents from a thread of its own (zink: its
// Vulkan driver's swapchain thread puts each frame into the window) may have
// the last frame still on its way. The server refuses that frame
// (BadDrawable on PutImage), and Xlib's default handler would end the process
// with 1 in place of the key's code it is exiting with. That error, on this
// window, is dropped; any other goes to the handler that was in place.
int onXErrorAtExit(Display* display, XErrorEvent* error) {
    if (error->error_code == BadDrawable && error->request_code == X_PutImage &&
        error->resourceid == g_exitWindow) {
        return 0;
    }
    return g_xErrorBefore != nullptr ? g_xErrorBefore(display, error) : 0;
}

// onExit: runs at exit before the toolkit's teardown, which glutInit
// registered earlier (exit runs its handlers last registered first).
void onExit() { g_xErrorBefore = XSetErrorHandler(onXErrorAtExit); }

}  // namespace

// hintViewLimit: the toolkit keeps its display and window to itself, but its
// window is the current GL drawable (it makes its context current on the X
// window itself), so both come from GLX. The toolkit writes WM_NORMAL_HINTS
// only when it creates a window; its hints (such as a user-given size and
// position) are read back and kept, with the largest size added. Without a
// current display (a stand-in GL) there is no window to hint.
void hintViewLimit() {
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) return;
    const GLXDrawable window = glXGetCurrentDrawable();
    if (window == 0) return;
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied)) std::memset(&hints, 0, sizeof hints);
    hints.flags |= PMaxSize;
    hints.max_width = g_maxViewW;
    hints.max_height = g_maxViewH;
    XSetWMNormalHints(display, window, &hints);
    XFlush(display);  // before the main loop: a window manager may act on the window at once
    if (g_exitWindow == 0) std::atexit(onExit);  // once, however often the program starts up
    g_exitWindow = window;
}
