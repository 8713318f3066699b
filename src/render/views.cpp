// One frame over several monitors: the same picture drawn whole into each
// monitor's view of the window, for the screen savers, whose windows span
// every monitor.
#include <GL/glut.h>  // the GL headers as each platform's toolkit brings them

#include "app/app.h"
#include "render/render.h"

// drawViews: each view is drawn whole with the extents of its own size, at
// most what the GL draws, its clear kept to it by the scissor; the window's
// extents are set again after. GL counts a viewport's y from the bottom.
void drawViews(const Rect* views, int32_t count, int32_t winW, int32_t winH, int32_t clearAll) {
    readClock();
    if (count == 1 && views[0].x == 0 && views[0].y == 0 && views[0].w == winW && views[0].h == winH) {
        drawView();
        return;
    }
    if (clearAll != 0) {
        glDrawBuffer(GL_BACK);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glEnable(GL_SCISSOR_TEST);
    for (int32_t i = 0; i < count; i++) {
        const Rect& v = views[i];
        g_viewX = v.x;
        g_viewY = winH - v.y - v.h;
        glScissor(g_viewX, g_viewY, v.w, v.h);
        setExtents(v.w < g_maxViewW ? v.w : g_maxViewW, v.h < g_maxViewH ? v.h : g_maxViewH);
        drawView();
    }
    glDisable(GL_SCISSOR_TEST);
    g_viewX = 0;
    g_viewY = 0;
    setExtents(winW < g_maxViewW ? winW : g_maxViewW, winH < g_maxViewH ? winH : g_maxViewH);
}
