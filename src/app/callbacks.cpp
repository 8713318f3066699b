// The toolkit side of the shell: the GLUT callbacks.
#include <GL/glut.h>

#include <cstdlib>

#include "app/app.h"
#include "render/render.h"

// onDisplay: the frame, then the toolkit's swap.
void onDisplay() {
    drawFrame();
    glutSwapBuffers();
    glFlush();
}

void onIdle() {
    driveFrame();
    glutPostRedisplay();
}

// onReshape: a window larger than the GL can draw is asked to shrink to fit,
// and the reshape that follows sets the extents; any other size sets them now.
// A size that arrives while a request to fit is still open, and is not the
// one asked for, was set after it: asking for it again keeps the toolkit
// from carrying out the stale request over it.
void onReshape(int w, int h) {
    if (w > g_maxViewW || h > g_maxViewH) {
        g_fitW = w > g_maxViewW ? g_maxViewW : w;
        g_fitH = h > g_maxViewH ? g_maxViewH : h;
        glutReshapeWindow(g_fitW, g_fitH);
        return;
    }
    if (g_fitW != 0 && (w != g_fitW || h != g_fitH)) glutReshapeWindow(w, h);
    g_fitW = 0;
    g_fitH = 0;
    setExtents(w, h);
    glutPostRedisplay();
}

// onKeyboard: any character key ends the program with its code as status.
void onKeyboard(unsigned char key, int, int) { std::exit(key); }
