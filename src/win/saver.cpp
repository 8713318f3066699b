// varnet.scr: the animation as a Windows screen saver. Windows' screen-saver
// contract of arguments picks one of three faces: full screen, a topmost
// window over each monitor with a whole view of its own (/s), a preview
// inside the settings page's box (/p HWND), or the settings box (/c, /c:HWND,
// or no argument). The frames are driven as the toolkit drives varnet.exe's:
// sample the clock and draw, swap, then the idle turn; with several windows
// the clock is sampled once and each window drawn and swapped from the same
// state, one GL context made current on each in turn.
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
// Full screen, the monitors are looked at again this often, besides at
// WM_DISPLAYCHANGE: Wine takes a change of the X server's outputs made
// outside it (xrandr) for its own monitors without sending that message.
static constexpr UINT MONITOR_CHECK_MS = 500;
static constexpr UINT_PTR MONITOR_TIMER = 1;
// The status of a command line that the contract does not know.
static constexpr int BAD_ARGUMENTS_STATUS = 2;

static const char kClassName[] = "varnet screen saver";

// One window the frames are drawn into: a monitor's, full screen, or the
// preview child. Each shows one whole view of its client area.
struct Pane {
    HWND window;
    HDC dc;        // its own device context (CS_OWNDC), in the one pixel format
    int32_t w;     // its client area
    int32_t h;
    Rect monitor;  // full screen: the monitor it was put over, on the virtual screen
};

// The monitors, as EnumDisplayMonitors lists them on the virtual screen.
struct MonitorList {
    Rect rects[MAX_VIEWS];
    int32_t count;
};

static HINSTANCE g_instance;
static ATOM g_windowClass;  // the class of every window of the saver, once registered
// Full screen: one pane a monitor, in the order Windows lists them (the
// first takes the keyboard); the preview: one pane.
static Pane g_panes[MAX_VIEWS];
static int32_t g_paneCount;
static int g_pixelFormat;   // every pane's, chosen on the first: one context draws into all
static HGLRC g_context;
static HWND g_parent;       // the preview's parent; 0 full screen
static int32_t g_saving;    // 1 full screen: real input ends it
static int32_t g_retiring;  // 1 while the pane of a monitor that went is destroyed
static DWORD g_startTick;   // when the full-screen windows showed
static POINT g_rest;        // where the pointer rested at the end of the grace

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
// the full screen after the grace, from whichever of its windows has it.
static void onInput() {
    if (g_saving && !inGrace()) PostQuitMessage(0);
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

// sameRect: whether two rectangles are one.
static bool sameRect(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// addMonitor: EnumDisplayMonitors' callback; each monitor's rectangle on
// the virtual screen into the list, once (a mirrored monitor shows the
// same pixels as the one it mirrors).
static BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT area, LPARAM list) {
    MonitorList* monitors = reinterpret_cast<MonitorList*>(list);
    if (monitors->count == MAX_VIEWS) return FALSE;
    const Rect m{area->left, area->top, area->right - area->left, area->bottom - area->top};
    if (m.w <= 0 || m.h <= 0) return TRUE;
    for (int32_t i = 0; i < monitors->count; i++)
        if (sameRect(monitors->rects[i], m)) return TRUE;
    monitors->rects[monitors->count++] = m;
    return TRUE;
}

// findPane: the pane of a window; null for a window not yet or no longer one.
static Pane* findPane(HWND window) {
    for (int32_t i = 0; i < g_paneCount; i++)
        if (g_panes[i].window == window) return &g_panes[i];
    return nullptr;
}

// glFormat: a double-buffered RGB format with a depth buffer, as the toolkit
// makes varnet.exe's.
static PIXELFORMATDESCRIPTOR glFormat() {
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    return format;
}

// addPane: a new window as the last pane, its device context in the pixel
// format of the first pane's, so that the one context draws into it.
static void addPane(HWND window) {
    const PIXELFORMATDESCRIPTOR format = glFormat();
    Pane& pane = g_panes[g_paneCount++];
    pane.window = window;
    pane.dc = GetDC(window);
    if (g_pixelFormat == 0) g_pixelFormat = ChoosePixelFormat(pane.dc, &format);
    SetPixelFormat(pane.dc, g_pixelFormat, &format);
    RECT area;
    GetClientRect(window, &area);
    pane.w = area.right;
    pane.h = area.bottom;
}

static HWND makeWindow(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parent);

// coverMonitors: full screen, a topmost window over each monitor as the
// monitors are now: the panes there already moved onto the first monitors
// where these changed, a new one for each monitor more, and those left over,
// whose monitors went, destroyed. Without a monitor listed, one window covers
// the virtual screen. Where nothing changed it changes nothing.
static void coverMonitors() {
    MonitorList monitors{};
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    if (monitors.count == 0) {
        monitors.rects[0] = Rect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        monitors.count = 1;
    }
    for (int32_t i = 0; i < monitors.count; i++) {
        const Rect& m = monitors.rects[i];
        if (i == g_paneCount) {
            addPane(makeWindow(WS_EX_TOPMOST, WS_POPUP, m.x, m.y, m.w, m.h, nullptr));
        } else {
            if (sameRect(g_panes[i].monitor, m)) continue;
            SetWindowPos(g_panes[i].window, HWND_TOPMOST, m.x, m.y, m.w, m.h, SWP_NOACTIVATE);
        }
        g_panes[i].monitor = m;
    }
    // The context leaves a device context before its window goes (the first
    // pane, which never goes, takes it), so that it is never current on one
    // that is gone.
    g_retiring = 1;
    while (g_paneCount > monitors.count) {
        const Pane& gone = g_panes[--g_paneCount];
        if (g_context != nullptr && wglGetCurrentDC() == gone.dc) wglMakeCurrent(g_panes[0].dc, g_context);
        DestroyWindow(gone.window);
    }
    g_retiring = 0;
}

// showPanes: every full-screen window shown; only the first takes the
// keyboard, the others show without taking it from the first.
static void showPanes() {
    for (int32_t i = 1; i < g_paneCount; i++)
        if (!IsWindowVisible(g_panes[i].window)) ShowWindow(g_panes[i].window, SW_SHOWNA);
}

// onMessage: the window procedure of the full-screen windows and of the
// preview; input counts only full screen, where the windows have it.
static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        // Each frame is drawn at its pane's size, up to the largest viewport
        // the GL draws (a larger window shows the part it can).
        if (Pane* pane = findPane(window)) {
            pane->w = LOWORD(lParam);
            pane->h = HIWORD(lParam);
        }
        return 0;
    case WM_DISPLAYCHANGE:
    case WM_TIMER:
        // Monitors came, went or changed: a window over each as they are now.
        // Every top-level window hears WM_DISPLAYCHANGE; the first does the
        // work, the others find it done.
        if (!g_saving) break;
        coverMonitors();
        showPanes();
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
        // A pane whose monitor went goes alone; any other window's end (the
        // preview's, taken with its parent) ends the program.
        if (g_retiring) return 0;
        g_paneCount = 0;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// startGl: the one GL context, made on the first pane and current there.
static void startGl() {
    g_context = wglCreateContext(g_panes[0].dc);
    wglMakeCurrent(g_panes[0].dc, g_context);
}

// makeWindow: the window class, with no cursor of its own, registered with
// the first window, and one window of it.
static HWND makeWindow(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parent) {
    if (g_windowClass == 0) {
        WNDCLASSA windowClass = {};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = onMessage;
        windowClass.hInstance = g_instance;
        windowClass.hIcon = LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_VARNET));
        windowClass.lpszClassName = kClassName;
        g_windowClass = RegisterClassA(&windowClass);
    }
    return CreateWindowExA(exStyle, kClassName, "varnet", style, x, y, w, h, parent, nullptr, g_instance, nullptr);
}

// followParent: the preview keeps the parent's client area covered, and ends
// when the parent is gone (its destruction takes the child along; this is
// the check for a parent that the child does not learn of).
static void followParent() {
    if (!IsWindow(g_parent)) {
        g_paneCount = 0;
        PostQuitMessage(0);
        return;
    }
    RECT area;
    RECT mine;
    GetClientRect(g_parent, &area);
    GetClientRect(g_panes[0].window, &mine);
    if (area.right != mine.right || area.bottom != mine.bottom)
        SetWindowPos(g_panes[0].window, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

// drawPanes: one frame: the clock sampled once, then each pane drawn whole
// into its back buffer from the same state, at its own size and aspect, up
// to the largest viewport the GL draws; then all of them swapped, one right
// after the other, so that the monitors change together. The context goes
// to a pane's device context only where it is not current there already, as
// it is with one pane (moving it flushes what it drew into the last).
static void drawPanes() {
    readClock();
    for (int32_t i = 0; i < g_paneCount; i++) {
        const Pane& pane = g_panes[i];
        if (wglGetCurrentDC() != pane.dc) wglMakeCurrent(pane.dc, g_context);
        setExtents(pane.w < g_maxViewW ? pane.w : g_maxViewW, pane.h < g_maxViewH ? pane.h : g_maxViewH);
        drawView();
    }
    for (int32_t i = 0; i < g_paneCount; i++) SwapBuffers(g_panes[i].dc);
    glFlush();
}

// runFrames: the toolkit's loop, without the toolkit: messages first, then
// one display (the frame and the swap, in every pane) and one idle turn,
// which the whole frame's time drives, until a window closes or is
// destroyed; then the context goes.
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
        if (g_parent != nullptr) followParent();
        if (g_paneCount == 0) continue;  // destroyed: the quit message follows
        drawPanes();
        driveFrame();
    }
}

// startFrames: the GL context on the first pane, the GL's viewport limit,
// the animation's start and the first extents, as varnet.exe has them before
// its first frame.
static void startFrames() {
    startGl();
    queryViewLimit();
    g_pi = static_cast<float>(std::atan2(0.0, -1.0));
    startAnimation();
    const Pane& first = g_panes[0];
    setExtents(first.w < g_maxViewW ? first.w : g_maxViewW, first.h < g_maxViewH ? first.h : g_maxViewH);
}

// saveScreen: a topmost window over each monitor, without a cursor, the
// first of them taking the keyboard; each shows a whole view of its own.
// One window a monitor rather than one over the virtual screen: an X11
// driver may lay a window as large as the virtual screen over one monitor
// only, as Wine 10's does; a window the size of a monitor it leaves there.
static int saveScreen() {
    g_saving = 1;
    coverMonitors();
    startFrames();
    ShowCursor(FALSE);
    GetCursorPos(&g_rest);
    g_startTick = GetTickCount();
    ShowWindow(g_panes[0].window, SW_SHOW);
    showPanes();
    SetForegroundWindow(g_panes[0].window);
    SetFocus(g_panes[0].window);
    SetTimer(g_panes[0].window, MONITOR_TIMER, MONITOR_CHECK_MS, nullptr);
    return runFrames();
}

// preview: a child over the parent's client area, shown without taking the
// focus from the settings page.
static int preview(HWND parent) {
    RECT area;
    GetClientRect(parent, &area);
    g_parent = parent;
    addPane(makeWindow(0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DISABLED, 0, 0, area.right,
                       area.bottom, parent));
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
