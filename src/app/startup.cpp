// Start-up: SIGPIPE ignored, the toolkit and the window with the GL's
// viewport limit, handed to the window manager as the window's largest size,
// the callbacks, the fixed render state, the scene data, then the clock and
// the first phase.
#include <GL/glut.h>

#include <cmath>
#include <csignal>

#include "app/app.h"
#include "render/render.h"

// startUp: everything before the main loop. A -geometry option that would
// give the window no usable size is mended around glutInit.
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

    startAnimation();
}
