// The daemon's side of the window handover, for the screen saver's tests: a
// window on a visual that GLX can draw into double-buffered with a depth
// buffer (TrueColor, depth 24, as the daemons' GL helper picks it), or on the
// visual given (an id, or a kind: "nodepth", TrueColor depth 24 and
// double-buffered without a depth buffer, as one daemon hands over;
// "single", the same single-buffered), mapped; its id on stdout, then
// commands from stdin:
//   size W H    resize it          destroy   destroy it
//   close ID    ask the top-level window ID to close, as a window manager's
//               close button does (WM_DELETE_WINDOW)
// each answered with "done" once the server has carried it out. The end of
// stdin ends the program.
//   saver_host WIDTH HEIGHT [VISUAL]
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// pickKind: the first TrueColor depth-24 GL visual with the double buffer
// asked and no depth buffer.
static XVisualInfo* pickKind(Display* display, int doubled) {
    XVisualInfo wanted{};
    wanted.screen = DefaultScreen(display);
    wanted.c_class = TrueColor;
    wanted.depth = 24;
    int count = 0;
    XVisualInfo* all = XGetVisualInfo(display, VisualScreenMask | VisualClassMask | VisualDepthMask, &wanted, &count);
    for (int i = 0; i < count; i++) {
        int gl = 0, db = 0, depth = 0;
        glXGetConfig(display, &all[i], GLX_USE_GL, &gl);
        glXGetConfig(display, &all[i], GLX_DOUBLEBUFFER, &db);
        glXGetConfig(display, &all[i], GLX_DEPTH_SIZE, &depth);
        if (gl && db == doubled && depth == 0) {
            XVisualInfo* one = XGetVisualInfo(display, VisualIDMask, &all[i], &count);
            XFree(all);
            return one;
        }
    }
    if (all != nullptr) XFree(all);
    return nullptr;
}

// pickVisual: the visual named or of the kind named, or the first TrueColor
// depth-24 one that GLX draws into double-buffered with a depth buffer.
static XVisualInfo* pickVisual(Display* display, const char* named) {
    int count = 0;
    if (named != nullptr && std::strcmp(named, "nodepth") == 0) return pickKind(display, 1);
    if (named != nullptr && std::strcmp(named, "single") == 0) return pickKind(display, 0);
    if (named != nullptr) {
        XVisualInfo wanted{};
        wanted.visualid = std::strtoul(named, nullptr, 0);
        return XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    }
    int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                     GLX_DEPTH_SIZE, 16, None};
    XVisualInfo* info = glXChooseVisual(display, DefaultScreen(display), attribs);
    if (info != nullptr && (info->c_class != TrueColor || info->depth != 24)) {
        XFree(info);
        return nullptr;
    }
    return info;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: saver_host WIDTH HEIGHT [VISUAL_ID | nodepth | single]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "saver_host: no display\n");
        return 1;
    }
    XVisualInfo* info = pickVisual(display, argc == 4 ? argv[3] : nullptr);
    if (info == nullptr) {
        std::fprintf(stderr, "saver_host: no such visual\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes set{};
    set.colormap = XCreateColormap(display, root, info->visual, AllocNone);
    set.background_pixel = 0;
    set.border_pixel = 0;
    set.override_redirect = True;  // as the daemons' full-screen window: no window manager between
    set.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(display, root, 0, 0, std::atoi(argv[1]), std::atoi(argv[2]), 0, info->depth,
                                        InputOutput, info->visual,
                                        CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask,
                                        &set);
    XFree(info);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window == window) break;
    }
    std::printf("0x%lx %lu\n", window, window);
    std::fflush(stdout);

    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        int w = 0, h = 0;
        unsigned long other = 0;
        if (std::sscanf(line, "size %d %d", &w, &h) == 2) {
            XResizeWindow(display, window, w, h);
        } else if (std::sscanf(line, "close %lx", &other) == 1) {
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = other;
            close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
            close.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, other, False, NoEventMask, &close);
        } else if (std::strncmp(line, "destroy", 7) == 0) {
            XDestroyWindow(display, window);
        } else {
            std::fprintf(stderr, "saver_host: unknown command %s", line);
            return 2;
        }
        XSync(display, False);
        std::printf("done\n");
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
