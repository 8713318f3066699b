// The toolkit over the page: the canvas is the window, page.js runs the
// loop on the browser's animation frames and calls back in here.
#include <GL/glut.h>

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/sheets.h"
#include "web/web.h"

static void (*g_onDisplay)();
static void (*g_onIdle)();
static void (*g_onReshape)(int, int);
static void (*g_onKeyboard)(unsigned char, int, int);

// The page has no command line of its own; the toolkit's options are the
// desktop's, and the display mode is always double-buffered RGB with depth.
void glutInit(int*, char**) {}
void glutInitDisplayMode(unsigned int) {}

// glutCreateWindow: the title becomes the document's; the canvas's WebGL 2
// context is made. Without one the page says so and the program goes no
// further (page.js unwinds to the browser).
int glutCreateWindow(const char* title) {
    int32_t size[2] = {0, 0};
    pageCreateWindow(title, size);
    glInitContext(size[0], size[1]);
    return 1;
}

void glutSetWindow(int) {}
void glutDisplayFunc(void (*callback)()) { g_onDisplay = callback; }
void glutIdleFunc(void (*callback)()) {
    g_onIdle = callback;
    pageSetIdle(callback != nullptr ? 1 : 0);
}
void glutReshapeFunc(void (*callback)(int, int)) { g_onReshape = callback; }
void glutKeyboardFunc(void (*callback)(unsigned char, int, int)) { g_onKeyboard = callback; }
void glutPostRedisplay() { pagePostRedisplay(); }
void glutReshapeWindow(int w, int h) { pageReshapeWindow(w, h); }

// glutSwapBuffers: what the frame drew is drawn; the browser shows the
// canvas when the animation frame ends.
void glutSwapBuffers() { flushBatch(); }

// glutMainLoop: the browser's loop takes over and main never returns.
void glutMainLoop() {
    pageMainLoop();
    emscripten_unwind_to_js_event_loop();
}

// What page.js calls: the callbacks, when the loop or an event asks.
extern "C" {
EMSCRIPTEN_KEEPALIVE void webDisplay() {
    if (g_onDisplay != nullptr) g_onDisplay();
}
EMSCRIPTEN_KEEPALIVE void webIdle() {
    if (g_onIdle != nullptr) g_onIdle();
}
EMSCRIPTEN_KEEPALIVE void webReshape(int w, int h) {
    if (g_onReshape != nullptr) g_onReshape(w, h);
}
EMSCRIPTEN_KEEPALIVE void webKeyboard(int key, int x, int y) {
    if (g_onKeyboard != nullptr) g_onKeyboard(static_cast<unsigned char>(key), x, y);
}

// The state the page's tests read, refreshed at each call.
struct WebState {
    int32_t nowMs, prevMs, phaseStart, phaseEnd, count, outline, winW, winH, phase;
    float progress, frustumX, frustumY, camAngle, camHeight;
};
static WebState g_webState;

// webState: the animation's values; the phase as its place in the cycle,
// fall 0 to cross-fade 4, or -1.
EMSCRIPTEN_KEEPALIVE const WebState* webState() {
    static const PhaseHandler kCycle[5] = {phaseFall, phaseAlign, phaseHold, phaseSweep, phaseCrossfade};
    WebState& s = g_webState;
    s.nowMs = g_nowMs;
    s.prevMs = g_prevMs;
    s.phaseStart = g_phaseStart;
    s.phaseEnd = g_phaseEnd;
    s.count = g_activeCount;
    s.outline = g_outline;
    s.winW = g_winW;
    s.winH = g_winH;
    s.phase = -1;
    for (int i = 0; i < 5; i++)
        if (g_phase == kCycle[i]) s.phase = i;
    s.progress = g_progress;
    s.frustumX = g_frustumX;
    s.frustumY = g_frustumY;
    s.camAngle = g_camAngle;
    s.camHeight = g_camHeight;
    return &s;
}
}
