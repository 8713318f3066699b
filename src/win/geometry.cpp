// Windows' side of the window's size: the -geometry option checked before the
// toolkit reads it, the largest viewport the GL can draw, and that limit held
// as the window's largest size.
//
// freeglut reads -geometry on Windows too, with its copy of Xlib's parser,
// XParseGeometry, which its static library exports; the check reads the same
// string with that same parser, by the rules of the Linux program, and where
// the toolkit would go wrong asks for its default size instead.
//
// Windows asks a window for its largest size (WM_GETMINMAXINFO) whenever the
// user drags its border or maximizes it; the toolkit's window procedure is
// wrapped so that the answer never exceeds the viewport limit.
#include <GL/glut.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "app/app.h"

static_assert(MAX_WINDOW_SIDE == 16384, "the message below names the largest side");

// freeglut's parser and its result bits (those of Xlib, whose header Windows
// does not have).
extern "C" int XParseGeometry(const char* string, int* x, int* y, unsigned int* width, unsigned int* height);
static constexpr int X_VALUE = 0x0001;
static constexpr int Y_VALUE = 0x0002;
static constexpr int WIDTH_VALUE = 0x0004;
static constexpr int HEIGHT_VALUE = 0x0008;
static constexpr int X_NEGATIVE = 0x0010;
static constexpr int Y_NEGATIVE = 0x0020;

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
    const bool hasW = (mask & WIDTH_VALUE) != 0, hasH = (mask & HEIGHT_VALUE) != 0;
    if (hasW && hasH && w >= 1 && h >= 1 && w <= MAX_WINDOW_SIDE && h <= MAX_WINDOW_SIDE) return fix;

    fix.resize = 1;
    fix.value = value;
    if (hasW && hasH) {
        fix.complain = 1;
        fix.reason = "each side must be 1..16384";
    } else if (hasW || hasH) {
        fix.complain = 1;
        fix.reason = "only one side of the size is given";
    } else if ((mask & (X_VALUE | Y_VALUE)) == 0) {
        fix.complain = 1;
        fix.reason = "it is not a window geometry";
    }
    // The toolkit places a window from the right or bottom edge with the size
    // it had then; that size was not the one the window gets, so the place is
    // worked out again from the default size.
    if ((mask & X_VALUE) && (mask & Y_VALUE) && (mask & (X_NEGATIVE | Y_NEGATIVE))) {
        fix.place = 1;
        fix.x = x;
        fix.y = y;
        fix.fromRight = (mask & X_NEGATIVE) ? 1 : 0;
        fix.fromBottom = (mask & Y_NEGATIVE) ? 1 : 0;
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

// The toolkit's window procedure, which the wrapper hands every message on to.
static WNDPROC g_toolkitProc;

// onWindowMessage: the toolkit answers every message; the largest size it
// gives (Windows' own, the screen's) is then lowered to the viewport limit,
// the client area, with the window's frame around it.
static LRESULT CALLBACK onWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(g_toolkitProc, window, message, wParam, lParam);
    if (message == WM_GETMINMAXINFO) {
        RECT frame = {0, 0, g_maxViewW, g_maxViewH};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const LONG w = frame.right - frame.left, h = frame.bottom - frame.top;
        if (info->ptMaxTrackSize.x > w) info->ptMaxTrackSize.x = w;
        if (info->ptMaxTrackSize.y > h) info->ptMaxTrackSize.y = h;
        if (info->ptMaxSize.x > w) info->ptMaxSize.x = w;
        if (info->ptMaxSize.y > h) info->ptMaxSize.y = h;
    }
    return result;
}

// hintViewLimit: the toolkit's window is the window of the current GL
// context's device context. Without one (a stand-in GL) there is no window.
void hintViewLimit() {
    HDC dc = wglGetCurrentDC();
    if (dc == nullptr) return;
    HWND window = WindowFromDC(dc);
    if (window == nullptr) return;
    g_toolkitProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(onWindowMessage)));
}
