// The window's size on X: the toolkit's -geometry parser, Xlib's, and the
// viewport limit.
//
// A window larger than the viewport limit is held off at the source: the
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

#include <cstdlib>
#include <cstring>

#include "app/app.h"

static_assert(GEOMETRY_X == XValue && GEOMETRY_Y == YValue && GEOMETRY_WIDTH == WidthValue &&
                  GEOMETRY_HEIGHT == HeightValue && GEOMETRY_X_NEGATIVE == XNegative &&
                  GEOMETRY_Y_NEGATIVE == YNegative,
              "the parser's result bits are Xlib's");

// parseGeometry: the toolkit's parser is Xlib's.
int parseGeometry(const char* value, int* x, int* y, unsigned int* w, unsigned int* h) {
    return XParseGeometry(value, x, y, w, h);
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
