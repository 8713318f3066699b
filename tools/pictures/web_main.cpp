// The page's picture program: the program's own start-up and frame loop on
// the scripted clock, as the desktop picture program runs them, in a 640x480
// canvas unless picturesReshape() gives it another size before the first
// frame, as the desktop program's --geometry does its window. main() only
// starts it up; the page's picture test then calls picturesNextFrame() once
// per picture and reads the canvas back in the same evaluation, since the
// drawing buffer is kept only until the browser shows it; README's picture
// of the page (tools/pictures/page_shot.py) is the align frame at 960x540.
#include <GL/glut.h>

#include <emscripten/emscripten.h>

#include "app/app.h"
#include "picks.h"
#include "render/render.h"

namespace {

constexpr int CANVAS_W = 640;
constexpr int CANVAS_H = 480;

// The first cycle ends near frame 3900 on the 10 ms clock; a loop that has
// gone this far without its pictures has lost its way.
constexpr long FRAME_LIMIT = 20000;

// What picturesNextFrame returns besides a picture's number.
constexpr int ALL_DRAWN = -1;
constexpr int PICK_INCOMPLETE = -2;  // a phase frame without 2048 outlined sheets
constexpr int PAST_LIMIT = -3;

long g_frame = 0;  // the next frame's number
int g_drawn = 0;   // pictures drawn so far: the first frame, then one per phase
PickCursor g_cursor;

// Redraws the page's toolkit would ask for are not frames: only
// picturesNextFrame calls onDisplay, so only it reads the clock.
void onToolkitDisplay() {}

}  // namespace

int main(int argc, char** argv) {
    startUp(&argc, argv);
    // The canvas takes the desktop window's size, and the program hears of
    // it as the window's first reshape would tell it.
    glutReshapeWindow(CANVAS_W, CANVAS_H);
    onReshape(CANVAS_W, CANVAS_H);
    // picturesNextFrame takes the toolkit loop's place; the loop never starts.
    glutDisplayFunc(onToolkitDisplay);
    glutIdleFunc(nullptr);
    return 0;
}

// picturesReshape: the canvas and the program take the size w by h, as a
// window of that size would tell them at its first reshape; 1 when done, 0
// once frames have run (the pictures are those of one size from the first
// frame on).
extern "C" EMSCRIPTEN_KEEPALIVE int picturesReshape(int w, int h) {
    if (g_frame != 0) return 0;
    glutReshapeWindow(w, h);
    onReshape(w, h);
    return 1;
}

// picturesNextFrame: runs frames as the desktop picture program does (one
// idle turn, then one display) up to and including the next picture's frame
// and returns its number: 0 the first frame, 1..5 the phases in order; -1
// once all six have been drawn, or a negative error (-2: a phase frame
// without all sheets outlined, -3: no picture within the frame limit). The
// first frame is never a phase frame: every pick lies at progress 0.5 or more.
extern "C" EMSCRIPTEN_KEEPALIVE int picturesNextFrame() {
    if (g_drawn == 1 + PHASES) return ALL_DRAWN;
    while (g_frame < FRAME_LIMIT) {
        const long n = g_frame++;
        const FrameStart start = frameStart();
        onIdle();
        onDisplay();
        const int pick = pickOf(g_cursor, n, start);
        if (pick >= 0) {
            if (!pickFrameComplete()) return PICK_INCOMPLETE;
            notePicked(g_cursor, pick);
        }
        endFrame(g_cursor, start);
        if (n == 0 || pick >= 0) {
            g_drawn++;
            return n == 0 ? 0 : pick + 1;
        }
    }
    return PAST_LIMIT;
}
