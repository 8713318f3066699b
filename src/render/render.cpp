// Frame renderer: one lit, flat-shaded quad per active sheet, batched by
// colour group, and the black outline pass at full count.
#include <GL/glu.h>
#include <GL/glut.h>  // the GL headers as each platform's toolkit brings them

#include <cmath>

#include "app/app.h"
#include "render/render.h"
#include "scene/orient.h"
#include "scene/sheets.h"

// Pastels: each channel 0.8 or 1. They reach the picture only through the
// light's ambient term, since no material is set.
const float kGroupColours[8][4] = {
    {0.8f, 0.8f, 0.8f, 1.0f}, {0.8f, 0.8f, 1.0f, 1.0f}, {0.8f, 1.0f, 0.8f, 1.0f},
    {1.0f, 0.8f, 0.8f, 1.0f}, {1.0f, 1.0f, 0.8f, 1.0f}, {1.0f, 0.8f, 1.0f, 1.0f},
    {0.8f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
};
const float kLightPosition[4] = {1.0f, 0.8f, 1.0f, 1.0f};
const float kSpotDirection[4] = {0.8f, 1.0f, 1.0f, 1.0f};

static constexpr int GROUP_COUNT = 8;
static constexpr double NEAR_PLANE = 10.0;
static constexpr double FAR_PLANE = 2000.0;
static constexpr double ORBIT_RADIUS = 640.0;
static constexpr double ORBIT_RISE = 320.0;

// The four corners of an orientation, placed at the sheet's position.
static void emitCorners(const OrientEntry& e, const Vec3& pos) {
    for (const Vec3& c : e.corner) glVertex3f(c.x + pos.x, c.y + pos.y, c.z + pos.z);
}

int32_t g_viewX;
int32_t g_viewY;

// drawFrame: the clock first, then the view set afresh and the sheets, into
// the back buffer; the front shows it.
void drawFrame() {
    readClock();
    drawView();
}

void drawView() {
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(g_viewX, g_viewY, g_winW, g_winH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-g_frustumX, g_frustumX, -g_frustumY, g_frustumY, NEAR_PLANE, FAR_PLANE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Set under the identity, so the light sits beside the eye and moves with it.
    glLightfv(GL_LIGHT0, GL_POSITION, kLightPosition);
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, kSpotDirection);

    const double angle = g_camAngle;
    gluLookAt(ORBIT_RADIUS * std::sin(angle), ORBIT_RISE * g_camHeight, ORBIT_RADIUS * std::cos(angle),
              0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    // Sheet i belongs to group i mod 8, so the batches differ by at most one.
    for (int g = 0; g < GROUP_COUNT; g++) {
        glLightfv(GL_LIGHT0, GL_AMBIENT, kGroupColours[g]);
        glBegin(GL_QUADS);
        for (int i = g; i < g_activeCount; i += GROUP_COUNT) {
            const Sheet& s = g_sheets[i];
            const OrientEntry& e = g_orient[s.pitch][s.yaw];
            glNormal3fv(&e.normal.x);
            emitCorners(e, s.pos);
        }
        glEnd();
    }

    if (g_outline != 0) {
        glDisable(GL_LIGHTING);  // lines take the black current colour
        for (int i = 0; i < g_activeCount; i++) {
            const Sheet& s = g_sheets[i];
            glBegin(GL_LINE_LOOP);
            emitCorners(g_orient[s.pitch][s.yaw], s.pos);
            glEnd();
        }
        glEnable(GL_LIGHTING);
    }
}

