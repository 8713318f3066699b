// The Windows frame bench: the desktop benchmark frameCallbacks/2048's frame
// (frame_work.cpp) in the Windows program, run under Wine. The window is
// opened by the program's own start-up, the fall taken onto the real clock
// at full count with outlines, and RUNS runs of FRAMES frames timed after one
// run that warms up; each run prints its mean per frame, in microseconds.
//   varnet_frame_bench.exe RUNS FRAMES [toolkit options, -geometry 640x480]
// Prints "gl_renderer NAME", "window WxH", then "run OWN_US FRAME_US" a run.
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "bench_scene.h"
#include "frame_work.h"
#include "render/render.h"

// Mean own and whole time of `frames` frames from a fresh fall, in µs.
static FrameTimes timeRun(int frames) {
    startFallOnRealClock();
    FrameTimes sum{0.0, 0.0};
    for (int i = 0; i < frames; i++) {
        const FrameTimes t = timeFrame();
        sum.own += t.own;
        sum.whole += t.whole;
    }
    return FrameTimes{sum.own * 1e6 / frames, sum.whole * 1e6 / frames};
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: varnet_frame_bench.exe RUNS FRAMES [toolkit options]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int frames = std::atoi(argv[2]);
    if (runs < 1 || frames < 1) {
        std::fprintf(stderr, "varnet_frame_bench: RUNS and FRAMES must be positive\n");
        return 2;
    }
    // The toolkit sees the program's name and its own options alone.
    argv[2] = argv[0];
    int toolkitArgc = argc - 2;
    char** toolkitArgv = argv + 2;
    startUp(&toolkitArgc, toolkitArgv);
    glutIdleFunc(nullptr);
    for (int i = 0; i < 1000 && g_winW == 0; i++) glutMainLoopEvent();
    if (g_winW == 0) {
        std::fprintf(stderr, "varnet_frame_bench: the window got no size from the toolkit\n");
        return 1;
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    std::printf("gl_renderer %s\nwindow %dx%d\n", renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "unknown",
                g_winW, g_winH);
    timeRun(frames);
    for (int r = 0; r < runs; r++) {
        const FrameTimes t = timeRun(frames);
        std::printf("run %.3f %.3f\n", t.own, t.whole);
        std::fflush(stdout);
    }
    return 0;
}
