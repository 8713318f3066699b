// varnet: a cloud of 2048 sheets falling, aligning and sweeping in one window.
#include <GL/glut.h>

#include <cmath>

#include "app/app.h"
#include "choreo/phases.h"
#include "render/render.h"
#include "scene/orient.h"
#include "scene/sheets.h"

// main: window and callbacks, fixed render state, the scene data, then the
// clock and the first phase, so that start-up work counts into neither the
// first phase nor the first frame time.
int main(int argc, char** argv) {
    glutInit(&argc, argv);
    g_pi = static_cast<float>(std::atan2(0.0, -1.0));
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutSetWindow(glutCreateWindow("varnet"));

    glutDisplayFunc(onDisplay);
    glutIdleFunc(onIdle);
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKeyboard);

    initRenderState();
    buildOrientTable();

    g_outline = 0;
    seedSheets();  // from the generator's initial state: the same cloud every run
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    startClock(readWallTime());
    startFirstPhase();
    glutMainLoop();
    return 0;
}
