// varnet.scr: the animation as a Windows screen saver. Windows' screen-saver
// contract of arguments picks one of three faces: full screen over every
// monitor, each with a whole view of its own (/s), a preview inside the settings page's box (/p HWND), or the
// settings box (/c, /c:HWND, or no argument). The frames are driven as the
// toolkit drives varnet.exe's: sample the clock and draw, swap, then the
// idle turn.
#include <windows.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "render/render.h"
#include "saver_res.h"
#include "version.h"

// What the command line asks for.
enum Face { FACE_BAD, FACE_SAVE, FACE_PREVIEW, FACE_BOX };

struct Request {
    Face face;
    HWND window;          // the preview's parent or the box's owner; none: 0
    const char* arg;      // for a bad command line, the argument at fault...
    const char* problem;  // ...and what is wrong with it
};

// Input in the first second is the user's last touch before the screen saver
// started, or the pointer settling: it does not end it.
static constexpr DWORD GRACE_MS = 1000;
// A pointer that moves no further than this, in pixels on either axis, from
// where it rested when the grace ended is jitter, not the user.
static constexpr LONG MOVE_THRESHOLD = 4;
// The status of a command line that the contract does not know.
static constexpr int BAD_ARGUMENTS_STATUS = 2;

static const char kClassName[] = "varnet screen saver";

static HINSTANCE g_instance;
static HWND g_window;       // the full-screen window or the preview child
static HDC g_dc;            // its own device context (CS_OWNDC)
static HGLRC g_context;
static HWND g_parent;       // the preview's parent; 0 full screen
static int32_t g_saving;    // 1 full screen: real input ends it
static DWORD g_startTick;   // when the full-screen window showed
static POINT g_rest;        // where the pointer rested at the end of the grace
static int32_t g_clientW;   // the window's client area
static int32_t g_clientH;
static Rect g_views[MAX_VIEWS];  // full screen: one whole view on each monitor
static int32_t g_viewCount = 1;
// Frames still to clear whole after a new layout: the parts of the window
// that no view covers any longer are cleared in every buffer of the swap
// chain once, so that no old view stays where no monitor shows it.
static constexpr int32_t CLEAR_FRAMES = 3;
static int32_t g_clearFrames;

// parseHandle: a window handle as Windows writes it on the command line, an
// unsigned decimal number and nothing else; 0 where the text is not one.
static int parseHandle(const char* text, HWND* out) {
    if (*text == '\0') return 0;
    uintptr_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        const uintptr_t digit = static_cast<uintptr_t>(*p - '0');
        if (value > (UINTPTR_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    *out = reinterpret_cast<HWND>(value);
    return 1;
}

// badRequest: the request that ends the program with a message.
static Request badRequest(const char* arg, const char* problem) { return Request{FACE_BAD, nullptr, arg, problem}; }

// windowRequest: a face that needs a window handle, from the text after the
// switch's colon or from the next argument; the handle must name a window.
static Request windowRequest(Face face, const char* text, const char* arg) {
    HWND window = nullptr;
    if (!parseHandle(text, &window)) return badRequest(arg, "the window handle is not an unsigned decimal number");
    if (!IsWindow(window)) return badRequest(arg, "the window handle names no window");
    return Request{face, window, nullptr, nullptr};
}

// readRequest: the contract's argument forms, in either case and with '/' or
// '-': none, /c, /c:HWND, /c HWND, /p HWND, /p:HWND, /s. Anything else is bad.
static Request readRequest(int argc, char** argv) {
    if (argc < 2) return Request{FACE_BOX, nullptr, nullptr, nullptr};
    const char* arg = argv[1];
    if ((arg[0] != '/' && arg[0] != '-') || arg[1] == '\0') return badRequest(arg, "not a switch of a screen saver");
    const char letter = static_cast<char>(arg[1] | 0x20);  // ASCII letters to lower case
    const char* rest = arg + 2;
    const char* next = argc > 2 ? argv[2] : nullptr;
    if (argc > (*rest == '\0' && letter != 's' ? 3 : 2)) return badRequest(argv[argc - 1], "one argument too many");
    switch (letter) {
    case 's':
        if (*rest != '\0') break;
        return Request{FACE_SAVE, nullptr, nullptr, nullptr};
    case 'c':
        if (*rest == ':') return windowRequest(FACE_BOX, rest + 1, arg);
        if (*rest != '\0') break;
        if (next != nullptr) return windowRequest(FACE_BOX, next, next);
        // /c alone: the box is modal to the window in the foreground.
        return Request{FACE_BOX, GetForegroundWindow(), nullptr, nullptr};
    case 'p':
        if (*rest == ':') return windowRequest(FACE_PREVIEW, rest + 1, arg);
        if (*rest != '\0') break;
        if (next == nullptr) return badRequest(arg, "the preview needs the handle of its parent window");
        return windowRequest(FACE_PREVIEW, next, next);
    default:
        break;
    }
    return badRequest(arg, "not a switch of a screen saver (/s, /p HWND, /c or /c:HWND)");
}

// inGrace: whether the full-screen window showed less than the grace ago.
static bool inGrace() { return GetTickCount() - g_startTick < GRACE_MS; }

// onInput: a key, a button or the loss of the screen to another program ends
// the full screen after the grace.
static void onInput() {
    if (g_saving && !inGrace()) PostMessageA(g_window, WM_CLOSE, 0, 0);
}

// onPointer: during the grace the pointer's place is its resting place;
// after it, a move past the threshold from there ends the full screen.
static void onPointer() {
    if (!g_saving) return;
    POINT at;
    GetCursorPos(&at);
    if (inGrace()) {
        g_rest = at;
        return;
    }
    if (std::labs(at.x - g_rest.x) > MOVE_THRESHOLD || std::labs(at.y - g_rest.y) > MOVE_THRESHOLD) onInput();
}

// addMonitor: EnumDisplayMonitors' callback; each monitor's rectangle on
// the virtual screen into the list.
static BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT area, LPARAM list) {
    struct MonitorList {
        Rect rects[MAX_VIEWS];
        int32_t count;
    }* monitors = reinterpret_cast<MonitorList*>(list);
    if (monitors->count == MAX_VIEWS) return FALSE;
    monitors->rects[monitors->count++] =
        Rect{area->left, area->top, area->right - area->left, area->bottom - area->top};
    return TRUE;
}

// layOut: full screen, a whole view on each monitor the window covers; the
// preview is one view of its box.
static void layOut() {
    struct {
        Rect rects[MAX_VIEWS];
        int32_t count;
    } monitors{};
    Rect window{0, 0, g_clientW, g_clientH};
    if (g_saving && g_window != nullptr) {
        POINT origin{0, 0};
        ClientToScreen(g_window, &origin);
        window.x = origin.x;
        window.y = origin.y;
        EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    }
    g_viewCount = layViews(monitors.rects, monitors.count, window, g_views);
    g_clearFrames = CLEAR_FRAMES;
}

// onResize: the picture fills the window, up to the largest viewport the GL
// draws (a larger window shows the part it can), one view on each monitor.
static void onResize(int w, int h) {
    g_clientW = w;
    g_clientH = h;
    setExtents(w < g_maxViewW ? w : g_maxViewW, h < g_maxViewH ? h : g_maxViewH);
    layOut();
}

// coverScreen: the full-screen window over the whole virtual screen, every
// monitor, as it is now.
static void coverScreen() {
    SetWindowPos(g_window, HWND_TOPMOST, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), SWP_NOACTIVATE);
}

// onMessage: the window procedure of both the full-screen window and the
// preview; input counts only full screen, where the window has it.
static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        onResize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_MOVE:
        layOut();
        return 0;
    case WM_DISPLAYCHANGE:
        // Monitors came, went or changed: the window covers the new virtual
        // screen, and its size or place, changed or not, lays the views out.
        if (!g_saving) break;
        coverScreen();
        layOut();
        return 0;
    case WM_SETCURSOR:
        if (!g_saving) break;
        SetCursor(nullptr);
        return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
        if (!g_saving) break;
        onInput();
        return 0;
    case WM_MOUSEMOVE:
        onPointer();
        return 0;
    case WM_ACTIVATEAPP:
        if (wParam == FALSE) onInput();
        break;
    case WM_SYSCOMMAND:
        // Windows asks a running screen saver to start again; it runs already.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    case WM_CLOSE:
        // The window goes with the process, at once; destroyed first, an X
        // server without a window manager would keep it on the screen for
        // Wine's two seconds of waiting for its withdrawal.
        PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        g_window = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// startGl: a double-buffered RGB context with a depth buffer, as the toolkit
// makes varnet.exe's, current on the window's own device context.
static void startGl() {
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    g_dc = GetDC(g_window);
    SetPixelFormat(g_dc, ChoosePixelFormat(g_dc, &format), &format);
    g_context = wglCreateContext(g_dc);
    wglMakeCurrent(g_dc, g_context);
}

// makeWindow: the window class, with no cursor of its own, and one window
// of it.
static HWND makeWindow(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parent) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = onMessage;
    windowClass.hInstance = g_instance;
    windowClass.hIcon = LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_VARNET));
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
    return CreateWindowExA(exStyle, kClassName, "varnet", style, x, y, w, h, parent, nullptr, g_instance, nullptr);
}

// followParent: the preview keeps the parent's client area covered, and ends
// when the parent is gone (its destruction takes the child along; this is
// the check for a parent that the child does not learn of).
static void followParent() {
    if (!IsWindow(g_parent)) {
        g_window = nullptr;
        PostQuitMessage(0);
        return;
    }
    RECT area;
    RECT mine;
    GetClientRect(g_parent, &area);
    GetClientRect(g_window, &mine);
    if (area.right != mine.right || area.bottom != mine.bottom)
        SetWindowPos(g_window, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

// runFrames: the toolkit's loop, without the toolkit: messages first, then
// one display (the frame and the swap) and one idle turn, until the window
// closes or is destroyed; then the context goes.
static int runFrames() {
    MSG message;
    for (;;) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                wglMakeCurrent(nullptr, nullptr);
                wglDeleteContext(g_context);
                return 0;
            }
            DispatchMessageA(&message);
        }
        if (g_parent != nullptr) {
            followParent();
            if (g_window == nullptr) continue;  // destroyed: the quit message follows
        }
        drawViews(g_views, g_viewCount, g_clientW, g_clientH, g_clearFrames > 0 ? 1 : 0);
        if (g_clearFrames > 0) g_clearFrames--;
        SwapBuffers(g_dc);
        glFlush();
        driveFrame();
    }
}

// startFrames: the GL context on the window, the GL's viewport limit, the
// animation's start and the first extents, as varnet.exe has them before its
// first frame.
static void startFrames() {
    startGl();
    queryViewLimit();
    g_pi = static_cast<float>(std::atan2(0.0, -1.0));
    startAnimation();
    RECT area;
    GetClientRect(g_window, &area);
    onResize(area.right, area.bottom);
}

// saveScreen: one topmost window over the whole virtual screen (every
// monitor), without a cursor, that takes the keyboard; each monitor shows a
// whole view of its own.
static int saveScreen() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    g_saving = 1;
    g_window = makeWindow(WS_EX_TOPMOST, WS_POPUP, x, y, w, h, nullptr);
    startFrames();
    ShowCursor(FALSE);
    GetCursorPos(&g_rest);
    g_startTick = GetTickCount();
    ShowWindow(g_window, SW_SHOW);
    SetForegroundWindow(g_window);
    SetFocus(g_window);
    return runFrames();
}

// preview: a child over the parent's client area, shown without taking the
// focus from the settings page.
static int preview(HWND parent) {
    RECT area;
    GetClientRect(parent, &area);
    g_parent = parent;
    g_window = makeWindow(0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DISABLED, 0, 0,
                          area.right, area.bottom, parent);
    startFrames();
    return runFrames();
}

// onBoxMessage: the settings box's dialog procedure: varnet's version on its
// line, its icon, and OK or Escape closes it.
static INT_PTR CALLBACK onBoxMessage(HWND box, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(box, IDC_VERSION, "Version " VARNET_VERSION);
        SendMessageA(box, WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_VARNET))));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
        EndDialog(box, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// showBox: the settings box, modal to the owner (which it disables while
// open) where there is one.
static int showBox(HWND owner) {
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(DLG_SCRNSAVECONFIGURE), owner, onBoxMessage, 0);
    return 0;
}

int main(int argc, char** argv) {
    g_instance = GetModuleHandleA(nullptr);
    const Request request = readRequest(argc, argv);
    switch (request.face) {
    case FACE_SAVE:
        return saveScreen();
    case FACE_PREVIEW:
        return preview(request.window);
    case FACE_BOX:
        return showBox(request.window);
    case FACE_BAD:
        break;
    }
    std::fprintf(stderr, "varnet: \"%s\": %s\n", request.arg, request.problem);
    return BAD_ARGUMENTS_STATUS;
}
