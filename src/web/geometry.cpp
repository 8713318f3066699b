// The page's side of the window's size: there is no command line to take a
// -geometry option from and no window manager to hint, so only the
// viewport limit remains, from WebGL.
#include <GL/gl.h>

#include "app/app.h"

GeometryFix checkGeometry(int, char**) { return GeometryFix{0, 0, 0, 0, 0, 0, 0, nullptr, nullptr}; }
void applyGeometry(const GeometryFix&) {}
void hintViewLimit() {}

// queryViewLimit: a canvas larger than this is asked to shrink, as a window is.
void queryViewLimit() {
    GLint dims[2] = {g_maxViewW, g_maxViewH};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    g_maxViewW = dims[0];
    g_maxViewH = dims[1];
}
