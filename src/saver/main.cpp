// varnet-saver: varnet as the desktop's screen saver. The daemon hands over
// its window in XSCREENSAVER_WINDOW and ends the program with SIGTERM; a user
// may name a window (-window-id), the root window (-root), or none, for a
// window of its own.
#include <GL/gl.h>

#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "app/app.h"
#include "render/render.h"
#include "saver/saver.h"

volatile std::sig_atomic_t g_stopRequested;

// How long after SIGTERM or SIGINT the process may still run: the frame loop
// normally ends well before; a swap or an event read blocked on the X server
// must not keep the daemon, which waits for the exit, waiting longer.
static constexpr long STOP_GRACE_MS = 100;

static constexpr const char* kUsage = "usage: varnet-saver [-root | -window-id ID]";

static timer_t s_graceTimer;
static int s_graceTimerMade;

// failLine: every failure of the program is one line and status 1.
void failLine(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "varnet-saver: %s\n", line);
    std::exit(1);
}

// onStopSignal: asks the frame loop to end, and arms the timer that ends the
// process regardless once the grace has passed. Both calls are safe in a
// signal handler.
static void onStopSignal(int) {
    g_stopRequested = 1;
    if (s_graceTimerMade) {
        itimerspec grace{};
        grace.it_value.tv_nsec = STOP_GRACE_MS * 1000000L;
        timer_settime(s_graceTimer, 0, &grace, nullptr);
    }
}

// onGraceOver: the grace after a stop signal has run out; the ending is the
// asked-for one, so the status is 0.
static void onGraceOver(int) { _exit(0); }

// installSignals: SIGTERM and SIGINT stop the loop; SIGPIPE is ignored, so
// that a write to a server that has gone reaches Xlib's I/O error handler.
static void installSignals() {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    struct sigaction grace{};
    grace.sa_handler = onGraceOver;
    sigemptyset(&grace.sa_mask);
    sigaction(SIGALRM, &grace, nullptr);
    s_graceTimerMade = timer_create(CLOCK_MONOTONIC, &event, &s_graceTimer) == 0 ? 1 : 0;

    struct sigaction stop{};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// parseWindowId: "0x" (or "0X") and hexadecimal digits, or decimal digits,
// with nothing before or after and a value within 32 bits, as X resource ids
// are; 1 and the id, or 0. Which ids name a window the server says.
static int parseWindowId(const char* text, unsigned long* id) {
    int base = 10;
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (*p == '\0') return 0;
    uint64_t value = 0;
    for (; *p != '\0'; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
        else return 0;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > UINT32_MAX) return 0;
    }
    *id = static_cast<unsigned long>(value);
    return 1;
}

// chooseWindow: the arguments, else the daemon's variable, else a window of
// the program's own. An argument names the window alone: the variable is
// then not read.
static WindowSource chooseWindow(int argc, char** argv, unsigned long* id) {
    WindowSource source = WINDOW_OWN;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-root") == 0 || std::strcmp(arg, "-window-id") == 0) {
            if (source != WINDOW_OWN) failLine("at most one of -root and -window-id; %s", kUsage);
            if (arg[1] == 'r') {
                source = WINDOW_ROOT;
                continue;
            }
            if (i + 1 >= argc) failLine("-window-id needs a window id; %s", kUsage);
            const char* value = argv[++i];
            if (!parseWindowId(value, id))
                failLine("-window-id \"%s\" is not a window id (0x and hexadecimal digits, or decimal digits)", value);
            source = WINDOW_GIVEN;
            continue;
        }
        failLine("unknown argument \"%s\"; %s", arg, kUsage);
    }
    if (source != WINDOW_OWN) return source;
    const char* handed = std::getenv("XSCREENSAVER_WINDOW");
    if (handed == nullptr) return WINDOW_OWN;
    if (!parseWindowId(handed, id))
        failLine("XSCREENSAVER_WINDOW \"%s\" is not a window id (0x and hexadecimal digits, or decimal digits)",
                 handed);
    return WINDOW_GIVEN;
}

// main: the frames are driven as the toolkit drives varnet's: a display
// (clock sample, drawing, swap), then an idle turn (load control, camera,
// phase), over and over; the size follows the window's between frames.
int main(int argc, char** argv) {
    installSignals();
    unsigned long id = 0;
    const WindowSource source = chooseWindow(argc, argv, &id);

    g_pi = static_cast<float>(std::atan2(0.0, -1.0));
    if (waylandWanted(source)) return runWayland(source);
    openWindow(source, id);
    if (!windowGone()) startAnimation();

    while (!g_stopRequested && !windowGone()) {
        drawWindowFrame();
        swapFrame();
        glFlush();
        driveFrame();
        pumpEvents();
    }
    closeWindow();
    return 0;
}
