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
    endTurn();
    driveFrame();
    glutPostRedisplay();
}

// endTurn: the toolkit hands the server the turn's request before it calls
// the idle callback, so at the idle turn every request asked is under way.
void endTurn() { g_requestsSent = g_requestCount; }

// forgetOldest: the n oldest requests are no longer under way.
static void forgetOldest(int32_t n) {
    for (int32_t i = n; i < g_requestCount; i++) g_requests[i - n] = g_requests[i];
    g_requestCount -= n;
    g_requestsSent = g_requestsSent > n ? g_requestsSent - n : 0;
}

// askSize: a request of the program's own, remembered until it is reported.
// One asked earlier in the same turn is never carried out, as the toolkit
// hands the server the last one only, so the new one takes its place. With
// no slot left the oldest is forgotten.
static void askSize(int32_t w, int32_t h) {
    if (g_requestCount > g_requestsSent) {
        g_requestCount--;
    } else if (g_requestCount == SIZE_REQUESTS) {
        forgetOldest(1);
    }
    g_requests[g_requestCount++] = SizeRequest{w, h, g_reshapes};
    glutReshapeWindow(w, h);
}

// findRequest: the oldest request under way for this size made at or after
// the reshape askedFrom, or -1.
static int32_t findRequest(int32_t w, int32_t h, int32_t askedFrom) {
    for (int32_t i = 0; i < g_requestCount; i++) {
        const SizeRequest& r = g_requests[i];
        if (r.w == w && r.h == h && r.asked >= askedFrom) return i;
    }
    return -1;
}

// onReshape: a window larger than the GL can draw is asked to shrink to fit,
// and the reshape that follows sets the extents; any other size sets them now.
// A size that one of the program's requests asked for is taken as that
// request carried out, and the older ones with it. Where the user set a size
// after that request was made, the request has overwritten it, and the
// user's size is asked for again, unless a later request asks for it already.
// So the last size the user set stays, in whatever order the server carries
// out the user's resizes and the program's requests.
void onReshape(int w, int h) {
    g_reshapes++;
    if (w > g_maxViewW || h > g_maxViewH) {
        g_wantW = w > g_maxViewW ? g_maxViewW : w;
        g_wantH = h > g_maxViewH ? g_maxViewH : h;
        g_wantAt = g_reshapes;
        askSize(g_wantW, g_wantH);
        return;
    }
    const int32_t ours = findRequest(w, h, 0);
    if (ours < 0) {
        g_wantW = w;
        g_wantH = h;
        g_wantAt = g_reshapes;
    } else {
        const int32_t asked = g_requests[ours].asked;
        forgetOldest(ours + 1);
        const bool overwritten = (w != g_wantW || h != g_wantH) && g_wantAt > asked;
        if (overwritten && findRequest(g_wantW, g_wantH, g_wantAt) < 0) askSize(g_wantW, g_wantH);
    }
    setExtents(w, h);
    glutPostRedisplay();
}

// onKeyboard: any character key ends the program with its code as status.
void onKeyboard(unsigned char key, int, int) { std::exit(key); }
