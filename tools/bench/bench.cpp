// Measures where a frame's time goes: start-up, the choreography per idle turn
// at full count over two whole cycles, and drawing in a real window.
#include <GL/freeglut.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "choreo/phases.h"
#include "render/render.h"
#include "scene/orient.h"
#include "scene/sheets.h"

using Clock = std::chrono::steady_clock;

static double msSince(Clock::time_point t0) {
    // A double count of milliseconds keeps the fraction, so a turn of 0.04 ms does not round to
    // zero.
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    // The angle of the point (-1, 0) is pi; it is set before the table and seeding run.
    g_pi = static_cast<float>(std::atan2(0.0, -1.0));

    Clock::time_point t0 = Clock::now();
    buildOrientTable();
    seedSheets();
    std::printf("start-up: table and seeding %.2f ms\n", msSince(t0));

    // Two cycles of animation at a steady 31 ms with all 2048 sheets active.
    startClock(WallTime{1700000000, 0});
    startFirstPhase();
    const int turns = 3500;
    double worst = 0.0;
    t0 = Clock::now();
    for (int n = 1; n <= turns; n++) {
        // Splits the elapsed milliseconds into whole seconds and a remainder: turn 100 is 3100 ms,
        // so 3 s and 100 ms; the last turn is at 108.5 s.
        sampleClock(WallTime{1700000000 + n * 31 / 1000, n * 31 % 1000});
        // Set again every turn, so a count changed by one turn does not carry into the next.
        g_activeCount = MAX_ACTIVE;
        const Clock::time_point t1 = Clock::now();
        driveFrame();
        const double ms = msSince(t1);
        if (ms > worst) worst = ms;
    }
    // The average also holds the clock sampling and timer reads of the loop; the worst figure
    // covers driveFrame alone.
    std::printf("choreography: %.3f ms per turn on average, %.3f ms at worst (a phase end), %d turns\n",
                msSince(t0) / turns, worst, turns);

    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 480);
    // Creates the GL context that the GL calls below need.
    glutCreateWindow("varnet");
    glutDisplayFunc(onDisplay);
    initRenderState();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    setExtents(640, 480);
    for (int i = 0; i < 10; i++) glutMainLoopEvent();

    const int counts[] = {128, 512, 2048};
    for (int count : counts) {
        g_activeCount = count;
        // Outlines are on only at 2048, so that figure includes more than the added sheets.
        g_outline = count == MAX_ACTIVE ? 1 : 0;
        const int frames = 60;
        t0 = Clock::now();
        for (int f = 0; f < frames; f++) {
            onDisplay();
            // Waits until the GL has carried out the frame, so the time covers drawing and not
            // just issuing commands.
            glFinish();
        }
        std::printf("drawing %4d sheets%s: %.2f ms per frame\n", count, g_outline ? " with outlines" : "",
                    msSince(t0) / frames);
    }
    return 0;
}
