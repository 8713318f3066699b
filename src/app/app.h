// Application shell: start-up, the millisecond clock, window extents, the GLUT
// callbacks and the frame driver with its load control.
#pragma once

#include <cstdint>

extern float g_pi;           // pi as float, from atan2(0, -1)
extern int32_t g_startSec;   // wall-clock second of the clock start
extern int32_t g_nowMs;      // when the most recent display began
extern int32_t g_prevMs;     // g_nowMs before the most recent readClock
extern int32_t g_winW;
extern int32_t g_winH;
extern float g_frustumX;     // frustum half-width at the near plane
extern float g_frustumY;     // frustum half-height at the near plane
extern float g_camAngle;     // orbit angle, radians
extern float g_camHeight;    // height factor, -1..1
extern int32_t g_outline;    // 1 while the outline pass is drawn
extern int32_t g_maxViewW;   // largest viewport the GL draws, once queried;
extern int32_t g_maxViewH;   // until then no limit

// The window's size as the program asks for it: its own requests still under
// way, oldest first, and the size the user (or the window manager) set last.
// The server carries out one client's requests in the order they were made.
// The toolkit hands the server one request a loop turn, the last one asked
// for, before the idle callback: the requests asked in one turn are one.
inline constexpr int32_t SIZE_REQUESTS = 8;
struct SizeRequest {
    int32_t w, h;
    int32_t asked;  // the reshapes seen when it was made
};
extern SizeRequest g_requests[SIZE_REQUESTS];
extern int32_t g_requestCount;
extern int32_t g_requestsSent;  // the first of them, handed to the server
extern int32_t g_reshapes;   // reshapes seen
extern int32_t g_wantW;      // the size the user set last, fitted to the
extern int32_t g_wantH;      // limit; 0 until the first reshape
extern int32_t g_wantAt;     // the reshape that reported it

// Load control: the count is steered toward this frame time...
inline constexpr int32_t TARGET_FRAME_MS = 31;
// ...left alone while the excess is within this band...
inline constexpr int32_t DEAD_BAND_MS = 4;
// ...and otherwise lowered by the excess divided by this, within the limits.
inline constexpr int32_t COUNT_STEP_DIVISOR = 4;
inline constexpr int32_t MIN_ACTIVE = 128;
inline constexpr int32_t MAX_ACTIVE = 2048;
inline constexpr int32_t START_ACTIVE = 512;

// One reading of the system's real-time clock.
struct WallTime {
    int32_t sec;  // whole seconds since 1970, modulo 2^32
    int32_t ms;   // milliseconds within the second, 0..999
};

// Platform layer: reads the wall clock once.
WallTime readWallTime();

// Milliseconds wrap in two's complement; times are compared by difference.
inline int32_t msDiff(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
inline int32_t msAdd(int32_t t, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(d));
}
inline bool msLater(int32_t a, int32_t b) { return msDiff(a, b) > 0; }

// Clock start from one reading: active count, start second, generator seed,
// g_nowMs and g_prevMs, camera angle.
void startClock(WallTime t);
// Advances g_prevMs and g_nowMs from one reading.
void sampleClock(WallTime t);
// The clock sample that opens every display.
void readClock();

// Stores the window size and, for a non-empty window, the frustum extents.
void setExtents(int w, int h);

// One idle turn without the redisplay request: count, outline, camera,
// progress, and one call of the running handler.
void driveFrame();

// The count after one frame of frameMs milliseconds.
int32_t adjustCount(int32_t count, int32_t frameMs);
// Camera values for a time on the millisecond scale.
float camAngleAt(int32_t nowMs);
float camHeightAt(int32_t nowMs);

// Toolkit side of the shell.
// Start-up up to the main loop: window, callbacks, render state, scene data,
// clock start and the first phase. The programs of the project that link the
// system's code start it through this too.
void startUp(int* argc, char** argv);
// In a current GL context, after g_pi: the fixed render state, the scene data,
// the clock start and the first phase; what every front does before its first
// frame.
void startAnimation();
void initRenderState();
// The largest viewport the GL reports, into g_maxViewW and g_maxViewH; once,
// after the window and its context exist.
void queryViewLimit();
// Hands that limit to the window manager as the window's largest size,
// keeping the toolkit's other size hints; after queryViewLimit. At exit it
// lets go a frame the GL driver puts into the window after the toolkit has
// destroyed it.
void hintViewLimit();

// The toolkit's default window size, which a -geometry option that asks for
// no usable size falls back to, and the largest side such an option may ask.
inline constexpr int32_t DEFAULT_WINDOW_SIDE = 300;
inline constexpr int32_t MAX_WINDOW_SIDE = 16384;

// What start-up changes about the window the -geometry option asks for.
struct GeometryFix {
    int32_t resize;       // 1: request the default size after glutInit
    int32_t complain;     // 1: the size asked for is unusable: say so on stderr
    int32_t place;        // 1: request the position after glutInit
    int32_t x, y;         // the position as given, counted from the right or
    int32_t fromRight;    // bottom edge of the screen where these are 1
    int32_t fromBottom;
    const char* value;    // the option's value, for the message
    const char* reason;   // why the size cannot be used
};
// Reads the last -geometry option of a command line with the toolkit's rules,
// before glutInit consumes it.
GeometryFix checkGeometry(int argc, char** argv);
// The toolkit's own parser of a -geometry value, each platform's: the parts
// given are the bits of the result, Xlib's, and are written where given.
int parseGeometry(const char* value, int* x, int* y, unsigned int* w, unsigned int* h);
inline constexpr int GEOMETRY_X = 0x0001;
inline constexpr int GEOMETRY_Y = 0x0002;
inline constexpr int GEOMETRY_WIDTH = 0x0004;
inline constexpr int GEOMETRY_HEIGHT = 0x0008;
inline constexpr int GEOMETRY_X_NEGATIVE = 0x0010;  // x counts from the right edge
inline constexpr int GEOMETRY_Y_NEGATIVE = 0x0020;  // y counts from the bottom edge
// After glutInit: the message, the default size and the position, as fixed.
void applyGeometry(const GeometryFix& fix);
void onIdle();
// The toolkit's loop turn is over: its request has gone to the server.
void endTurn();
void onReshape(int w, int h);
void onKeyboard(unsigned char key, int x, int y);

// Several monitors: one whole view on each. A rectangle in pixels, x to the
// right and y down from the top left, as window systems count.
struct Rect {
    int32_t x, y, w, h;
};
inline constexpr int32_t MAX_VIEWS = 16;
// The views of a window (its rectangle on the screen) over the monitors (on
// the same screen): each monitor's part of the window, in the window's own
// coordinates, in the monitors' order; a monitor over the same part as an
// earlier one (a clone) adds none, and one outside the window none. A window
// that meets at most one monitor is one view of the whole window, as is one
// on no monitor at all. At most MAX_VIEWS; returns the count, at least 1.
int32_t layViews(const Rect* monitors, int32_t count, Rect window, Rect* views);
