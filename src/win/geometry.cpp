// Windows' side of the window's size: the toolkit's -geometry parser, and
// the viewport limit held as the window's largest size.
//
// freeglut reads -geometry on Windows too, with its copy of Xlib's parser,
// XParseGeometry, which its static library exports; the check
// (geometry_check.cpp) reads the same string with that same parser.
//
// Windows asks a window for its largest size (WM_GETMINMAXINFO) whenever the
// user drags its border or maximizes it; the toolkit's window procedure is
// wrapped so that the answer never exceeds the viewport limit.
#include <GL/glut.h>
#include <windows.h>

#include "app/app.h"

// parseGeometry: freeglut's parser, whose result bits are those of Xlib.
extern "C" int XParseGeometry(const char* string, int* x, int* y, unsigned int* width, unsigned int* height);
int parseGeometry(const char* value, int* x, int* y, unsigned int* w, unsigned int* h) {
    return XParseGeometry(value, x, y, w, h);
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
