// The settings page's part for the screen saver's tests, under Wine: it
// starts varnet.scr as Windows does and reports, one line a step on stdout,
// what a Windows user would see of it.
//   saver_host preview SAVER ARG...   a parent of the settings page's preview
//       size, the saver started with ARGs (HWND: the parent's handle); then
//       the commands on stdin, one a line: "resize W H" (the parent's client
//       area) and "destroy" (the parent, timing the saver's end)
//   saver_host box SAVER ARG...       an owner window in the foreground, the
//       saver started with ARGs (HWND: the owner's handle); the box it shows,
//       its owner and texts, and how the saver ends
//   saver_host run SAVER ARG... [-- ARG...]...   each command line in turn,
//       beside a start of this program itself doing nothing, for the time
//       that Wine takes to start any program; DEADHWND is a handle that names
//       no window (one that this program made and destroyed)
//   saver_host nothing                the program that does nothing
// SAVER is a Windows path. Every wait has a limit, so the host never hangs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static constexpr DWORD LIMIT_MS = 30000;         // how long any step may take
static constexpr int PREVIEW_W = 152;            // the settings page's preview box
static constexpr int PREVIEW_H = 112;
static constexpr int LINE_SIZE = 256;
static constexpr int COMMAND_SIZE = 2048;
static constexpr UINT WM_HOST_COMMAND = WM_APP + 1;  // a line read from stdin

static HWND g_host;                       // the parent or the owner
static HWND g_dead;                       // a handle that names no window
static PROCESS_INFORMATION g_saver;
static char g_line[LINE_SIZE];            // the last command line read from stdin
static char g_stderr[LINE_SIZE];          // what the saver wrote to its stderr

// onHostMessage: the host window's procedure; Windows' default for all.
static LRESULT CALLBACK onHostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// makeHost: a visible top-level window with a client area of w x h, titled
// as the test finds it on the X server.
static HWND makeHost(const char* title, int w, int h) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = onHostMessage;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "varnet saver host";
    RegisterClassA(&windowClass);
    RECT frame = {0, 0, w, h};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA("varnet saver host", title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    return window;
}

// commandLine: "SAVER" ARG..., with HWND and DEADHWND at an argument's end
// replaced by the handles as unsigned decimals.
static void commandLine(char* out, const char* saver, char** args, int count) {
    std::snprintf(out, COMMAND_SIZE, "\"%s\"", saver);
    for (int i = 0; i < count; ++i) {
        // The placeholder at the argument's end: "HWND", "/p:HWND".
        char arg[LINE_SIZE];
        std::snprintf(arg, sizeof arg, "%s", args[i]);
        const size_t length = std::strlen(arg);
        HWND value = nullptr;
        size_t cut = length;
        if (length >= 8 && std::strcmp(arg + length - 8, "DEADHWND") == 0) {
            value = g_dead;
            cut = length - 8;
        } else if (length >= 4 && std::strcmp(arg + length - 4, "HWND") == 0) {
            value = g_host;
            cut = length - 4;
        }
        if (cut != length)
            std::snprintf(arg + cut, sizeof arg - cut, "%llu",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
        std::strncat(out, " ", COMMAND_SIZE - std::strlen(out) - 1);
        std::strncat(out, arg, COMMAND_SIZE - std::strlen(out) - 1);
    }
}

// start: the saver with its stderr into a pipe, read when it has ended.
static HANDLE start(const char* command) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA info = {};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = nullptr;
    info.hStdOutput = writeEnd;
    info.hStdError = writeEnd;
    char line[COMMAND_SIZE];
    std::snprintf(line, sizeof line, "%s", command);
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &info, &g_saver)) {
        std::printf("failed to start %s: error %lu\n", command, GetLastError());
        std::fflush(stdout);
        std::exit(3);
    }
    CloseHandle(writeEnd);
    return readEnd;
}

// readStderr: what the ended saver wrote, on one line.
static void readStderr(HANDLE readEnd) {
    DWORD got = 0;
    g_stderr[0] = '\0';
    ReadFile(readEnd, g_stderr, LINE_SIZE - 1, &got, nullptr);
    g_stderr[got] = '\0';
    for (DWORD i = 0; i < got; ++i)
        if (g_stderr[i] == '\r' || g_stderr[i] == '\n') g_stderr[i] = ' ';
    CloseHandle(readEnd);
}

// pump: handles this thread's messages for up to ms milliseconds, or until
// the saver ends; 1 where it has ended. The host must go on handling them
// while it waits: the saver's box and preview talk to its windows.
static int pump(DWORD ms) {
    const DWORD begin = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        if (WaitForSingleObject(g_saver.hProcess, 0) == WAIT_OBJECT_0) return 1;
        const DWORD spent = GetTickCount() - begin;
        if (spent >= ms) return 0;
        MsgWaitForMultipleObjects(1, &g_saver.hProcess, FALSE, ms - spent, QS_ALLINPUT);
    }
}

// status: the saver's exit status, once it has ended.
static DWORD status() {
    DWORD code = 0;
    GetExitCodeProcess(g_saver.hProcess, &code);
    return code;
}

// ownerName: how a window's owner or parent stands to the host.
static const char* ownerName(HWND owner) {
    if (owner == nullptr) return "none";
    return owner == g_host ? "host" : "other";
}

// onStdin: a thread that hands each line of stdin to the host window.
static DWORD WINAPI onStdin(void*) {
    static char line[LINE_SIZE];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::memcpy(g_line, line, sizeof line);
        PostMessageA(g_host, WM_HOST_COMMAND, 0, 0);
        // One line at a time: the next waits until the host has read it.
        while (g_line[0] != '\0') Sleep(5);
    }
    return 0;
}

// nextCommand: the next line from stdin, pumping messages (and noting the
// saver's end) while none has come.
static int nextCommand(char* out) {
    const DWORD begin = GetTickCount();
    while (GetTickCount() - begin < LIMIT_MS) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_HOST_COMMAND) {
                std::memcpy(out, g_line, LINE_SIZE);
                g_line[0] = '\0';
                return 1;
            }
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return 0;
}

// childSize: the client size of the parent's first child, if it is the saver's.
static HWND saverChild(int* w, int* h) {
    HWND child = GetWindow(g_host, GW_CHILD);
    if (child == nullptr) return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(child, &pid);
    RECT area;
    GetClientRect(child, &area);
    *w = area.right;
    *h = area.bottom;
    return pid == g_saver.dwProcessId ? child : nullptr;
}

// previewHost: the preview as the settings page has it.
static int previewHost(const char* saver, char** args, int count) {
    g_host = makeHost("varnet preview host", PREVIEW_W, PREVIEW_H);
    char command[COMMAND_SIZE];
    commandLine(command, saver, args, count);
    HANDLE err = start(command);
    int w = 0;
    int h = 0;
    HWND child = nullptr;
    const DWORD begin = GetTickCount();
    while ((child = saverChild(&w, &h)) == nullptr && GetTickCount() - begin < LIMIT_MS)
        if (pump(10)) break;
    if (child == nullptr) {
        pump(0);
        readStderr(err);
        std::printf("no child of the saver in the parent; the saver %s\n",
                    WaitForSingleObject(g_saver.hProcess, 0) == WAIT_OBJECT_0 ? "ended" : "runs");
        return 1;
    }
    const DWORD shown = GetTickCount() - begin;
    pump(200);
    std::printf("child size=%dx%d visible=%d after=%lu foreground=%s\n", w, h, IsWindowVisible(child) ? 1 : 0,
                shown, ownerName(GetForegroundWindow()));
    std::fflush(stdout);
    CreateThread(nullptr, 0, onStdin, nullptr, 0, nullptr);
    char line[LINE_SIZE];
    while (nextCommand(line)) {
        int wantW = 0;
        int wantH = 0;
        if (std::sscanf(line, "resize %d %d", &wantW, &wantH) == 2) {
            RECT frame = {0, 0, wantW, wantH};
            AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
            SetWindowPos(g_host, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                         SWP_NOMOVE | SWP_NOZORDER);
            const DWORD asked = GetTickCount();
            while (GetTickCount() - asked < LIMIT_MS) {
                if (saverChild(&w, &h) == nullptr || (w == wantW && h == wantH)) break;
                pump(10);
            }
            std::printf("child size=%dx%d after=%lu\n", w, h, GetTickCount() - asked);
        } else if (std::strncmp(line, "destroy", 7) == 0) {
            const DWORD asked = GetTickCount();
            DestroyWindow(g_host);
            const int ended = pump(LIMIT_MS);
            const DWORD took = GetTickCount() - asked;
            readStderr(err);
            if (!ended) {
                std::printf("the saver still runs %lu ms after its parent went\n", took);
                TerminateProcess(g_saver.hProcess, 1);
                return 1;
            }
            std::printf("ended status=%lu after=%lu stderr=%s\n", status(), took, g_stderr);
            std::fflush(stdout);
            return 0;
        }
        std::fflush(stdout);
    }
    TerminateProcess(g_saver.hProcess, 1);
    return 1;
}

// g_box: the saver's visible dialog box, as EnumWindows finds it.
static HWND g_box;

// onTopWindow: EnumWindows' callback: the saver's visible dialog box.
static BOOL CALLBACK onTopWindow(HWND window, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char kind[64];
    GetClassNameA(window, kind, sizeof kind);
    if (pid != g_saver.dwProcessId || !IsWindowVisible(window) || std::strcmp(kind, "#32770") != 0) return TRUE;
    g_box = window;
    return FALSE;
}

// g_texts: the box's texts, joined by '|'.
static char g_texts[COMMAND_SIZE];

// g_icons: the box's icon controls that show an icon.
static int g_icons;

// onBoxChild: EnumChildWindows' callback: one control's text into g_texts,
// or its icon into g_icons.
static BOOL CALLBACK onBoxChild(HWND control, LPARAM) {
    if ((GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        if (SendMessageA(control, STM_GETICON, 0, 0) != 0) ++g_icons;
        return TRUE;
    }
    char text[LINE_SIZE];
    if (GetWindowTextA(control, text, sizeof text) > 0) {
        std::strncat(g_texts, text, sizeof g_texts - std::strlen(g_texts) - 2);
        std::strncat(g_texts, "|", sizeof g_texts - std::strlen(g_texts) - 1);
    }
    return TRUE;
}

// boxHost: the settings box as the settings page (or Explorer) asks for it.
static int boxHost(const char* saver, char** args, int count) {
    g_host = makeHost("varnet box owner", 300, 200);
    pump(200);
    char command[COMMAND_SIZE];
    commandLine(command, saver, args, count);
    HANDLE err = start(command);
    const DWORD begin = GetTickCount();
    while (g_box == nullptr && GetTickCount() - begin < LIMIT_MS) {
        EnumWindows(onTopWindow, 0);
        if (g_box == nullptr && pump(10)) break;
    }
    if (g_box == nullptr) {
        readStderr(err);
        std::printf("no box of the saver; it %s; stderr=%s\n",
                    WaitForSingleObject(g_saver.hProcess, 0) == WAIT_OBJECT_0 ? "ended" : "runs", g_stderr);
        return 1;
    }
    const DWORD shown = GetTickCount() - begin;
    char caption[LINE_SIZE];
    GetWindowTextA(g_box, caption, sizeof caption);
    EnumChildWindows(g_box, onBoxChild, 0);
    std::printf("box after=%lu owner=%s host_enabled=%d icon=%d caption=%s texts=%s\n", shown,
                ownerName(GetWindow(g_box, GW_OWNER)), IsWindowEnabled(g_host) ? 1 : 0,
                g_icons, caption, g_texts);
    std::fflush(stdout);
    if (!pump(LIMIT_MS)) {
        std::printf("the saver still runs %lu ms on\n", LIMIT_MS);
        TerminateProcess(g_saver.hProcess, 1);
        return 1;
    }
    readStderr(err);
    std::printf("ended status=%lu host_enabled=%d stderr=%s\n", status(), IsWindowEnabled(g_host) ? 1 : 0, g_stderr);
    return 0;
}

// g_windows: the visible top-level windows of the saver seen while it ran.
static int g_windows;

// onAnyWindow: EnumWindows' callback: counts the saver's visible windows.
static BOOL CALLBACK onAnyWindow(HWND window, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == g_saver.dwProcessId && IsWindowVisible(window)) ++g_windows;
    return TRUE;
}

// timedRun: one command line, its status, its time from the start to its
// end, the windows it showed and its stderr.
static void timedRun(const char* command, const char* label) {
    g_windows = 0;
    const DWORD begin = GetTickCount();
    HANDLE err = start(command);
    int ended = 0;
    while (!ended && GetTickCount() - begin < LIMIT_MS) {
        EnumWindows(onAnyWindow, 0);
        ended = WaitForSingleObject(g_saver.hProcess, 2) == WAIT_OBJECT_0;
    }
    const DWORD took = GetTickCount() - begin;
    if (!ended) TerminateProcess(g_saver.hProcess, 1);
    readStderr(err);
    std::printf("%s ended=%d status=%lu after=%lu windows=%d stderr=%s\n", label, ended, status(), took, g_windows,
                g_stderr);
    std::fflush(stdout);
    CloseHandle(g_saver.hProcess);
    CloseHandle(g_saver.hThread);
}

// runHost: the table of command lines, each beside a start of nothing.
static int runHost(const char* saver, char** args, int count) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    g_dead = makeHost("varnet dead window", 10, 10);
    DestroyWindow(g_dead);
    int first = 0;
    while (first <= count) {
        int last = first;
        while (last < count && std::strcmp(args[last], "--") != 0) ++last;
        char command[COMMAND_SIZE];
        std::snprintf(command, sizeof command, "\"%s\" nothing", self);
        timedRun(command, "nothing");
        commandLine(command, saver, args + first, last - first);
        timedRun(command, "saver");
        first = last + 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "nothing") == 0) return 0;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s preview|box|run SAVER ARG... | nothing\n", argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "preview") == 0) return previewHost(argv[2], argv + 3, argc - 3);
    if (std::strcmp(argv[1], "box") == 0) return boxHost(argv[2], argv + 3, argc - 3);
    if (std::strcmp(argv[1], "run") == 0) return runHost(argv[2], argv + 3, argc - 3);
    std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], argv[1]);
    return 2;
}
