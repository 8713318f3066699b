// The animation's start in a GL context, whichever front made the window: the
// GL's viewport limit, the fixed render state, the scene data, the clock and
// the first phase. GL calls alone, so that the fronts without a toolkit (the
// screen savers) start exactly as the program does.
#include <GL/glut.h>  // the GL headers as each platform's toolkit brings them

#include "app/app.h"
#include "choreo/phases.h"
#include "scene/orient.h"
#include "scene/sheets.h"

// queryViewLimit: the GL clamps a viewport to these sides; a window larger
// than them is not drawn whole, and some drivers fail drawing it at all (a
// canvas larger than them is asked to shrink, as a window is).
void queryViewLimit() {
    GLint dims[2] = {g_maxViewW, g_maxViewH};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    g_maxViewW = dims[0];
    g_maxViewH = dims[1];
}

// initRenderState: set once; the renderer changes only the light's position,
// spot direction and ambient colour, and lighting around the outline pass.
void initRenderState() {
    static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glEnable(GL_DEPTH_TEST);
    glColor4fv(clear);  // with lighting off, the outline pass draws in this
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
}

// startAnimation: the scene data is prepared before the clock starts, so that
// start-up work counts into neither the first phase nor the first frame time.
void startAnimation() {
    initRenderState();
    buildOrientTable();

    g_outline = 0;
    seedSheets();  // from the generator's initial state: the same cloud every run
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    startClock(readWallTime());
    startFirstPhase();
}
