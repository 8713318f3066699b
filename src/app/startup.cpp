// Start-up: SIGPIPE ignored, the toolkit and the window with the GL's
// viewport limit, handed to the window manager as the window's largest size,
// the callbacks, the fixed render state, the scene data, then the clock and
// the first phase.
#include <GL/gl.h>
#include <GL/glut.h>

#include <cmath>
#include <csignal>

#include "app/app.h"
#include "choreo/phases.h"
#include "render/render.h"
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

// startUp: everything before the main loop. A -geometry option that would
// give the window no usable size is mended around glutInit. The scene data is
// prepared before the clock starts, so that start-up work counts into neither
// the first phase nor the first frame time.
void startUp(int* argc, char** argv) {
    // A write to the X server's socket after the server has gone would
    // otherwise end the process silently by SIGPIPE. Ignored, the write fails
    // and Xlib reports the lost connection and exits with a failure status.
    // Windows has no such signal: its toolkit talks to no server.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const GeometryFix geometry = checkGeometry(*argc, argv);  // before glutInit takes the option out
    glutInit(argc, argv);
    applyGeometry(geometry);
    g_pi = static_cast<float>(std::atan2(0.0, -1.0));
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutSetWindow(glutCreateWindow("varnet"));
    queryViewLimit();
    hintViewLimit();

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
}
