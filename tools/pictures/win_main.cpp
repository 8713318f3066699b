// The picture program for Windows: the program's own start-up and frame loop
// on the scripted clock, in a real window at 640x480 as the desktop picture
// program's, with the frames picked by the same rules (picks.h). It writes
// the first frame and one frame inside each of the five phases as binary
// PPM files (first-frame.ppm, phase-1-fall.ppm ..), the pixels that the
// swap showed, top row first, for the Wine test to hold against the desktop
// program's PNGs.
//   varnet_pictures.exe FOLDER
#include <GL/glut.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "picks.h"
#include "render/render.h"
#include "scene/sheets.h"

namespace {

constexpr int W = 640;
constexpr int H = 480;

// The first cycle ends near frame 3900 on the 10 ms clock; a loop that has
// gone this far without its pictures has lost its way.
constexpr long FRAME_LIMIT = 20000;

bool g_shown = false;

// Redraws the toolkit asks for on its own are not frames: only the frame
// loop below calls onDisplay, so only it reads the clock.
void onToolkitDisplay() {}

void onWindowStatus(int state) {
    if (state != GLUT_HIDDEN) g_shown = true;
}

// Pumps the toolkit's events until the window is on the screen at the size
// asked for; gives up after ten seconds.
bool waitForWindow() {
    for (int i = 0; i < 2000; i++) {
        glutMainLoopEvent();
        if (g_shown && g_winW == W && g_winH == H) {
            for (int k = 0; k < 5; k++) glutMainLoopEvent();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The picture each swap shows: the back buffer read just before the swap
// (the link wraps the toolkit's glutSwapBuffers, which the renderer calls).
// Under Wine the front buffer of a window reads back black.
std::vector<unsigned char> g_rows(static_cast<size_t>(W) * H * 3);
std::vector<unsigned char> g_read(static_cast<size_t>(W) * H * 3);
bool g_readOk = false;

}  // namespace

extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers() {
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, g_read.data());
    g_readOk = glGetError() == GL_NO_ERROR;
    __real_glutSwapBuffers();
}

namespace {

// The last swap's picture, top row first.
bool writeFrame(const std::string& path) {
    if (!g_readOk) return false;
    const size_t row = static_cast<size_t>(W) * 3;
    for (int y = 0; y < H; y++) std::memcpy(&g_rows[y * row], &g_read[(H - 1 - y) * row], row);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", W, H);
    const bool ok = std::fwrite(g_rows.data(), 1, g_rows.size(), f) == g_rows.size();
    return std::fclose(f) == 0 && ok;
}

// The PNG name of a pick, as a PPM name.
std::string ppmName(const char* png) {
    std::string name = png;
    return name.substr(0, name.size() - 4) + ".ppm";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Start-up exactly as the program's main does it, the size as the
    // toolkit's own option, as the desktop picture program gives it.
    char geometry[] = "640x480+0+0";
    char* toolkitArgv[] = {argv[0], const_cast<char*>("-geometry"), geometry, nullptr};
    int toolkitArgc = 3;
    startUp(&toolkitArgc, toolkitArgv);
    glutDisplayFunc(onToolkitDisplay);
    glutIdleFunc(nullptr);
    glutWindowStatusFunc(onWindowStatus);
    if (!waitForWindow()) {
        std::fprintf(stderr, "varnet_pictures: the window did not appear at %dx%d (it is %dx%d)\n", W, H, g_winW,
                     g_winH);
        return 1;
    }

    // The frame loop as the desktop picture program runs it: one idle turn,
    // then one display, as the toolkit alternates them.
    PickCursor cursor;
    int drawn = 0;
    for (long n = 0; n < FRAME_LIMIT && drawn < 1 + PHASES; n++) {
        glutMainLoopEvent();
        const FrameStart start = frameStart();
        onIdle();
        onDisplay();
        const int pick = pickOf(cursor, n, start);
        if (pick >= 0) {
            if (!pickFrameComplete()) {
                std::fprintf(stderr, "varnet_pictures: the %s frame has %d sheets\n", kPicks[pick].label,
                             g_activeCount);
                return 1;
            }
            notePicked(cursor, pick);
        }
        if (n == 0 || pick >= 0) {
            const std::string path = folder + "/" + (n == 0 ? std::string("first-frame.ppm") : ppmName(kPicks[pick].file));
            if (!writeFrame(path)) {
                std::fprintf(stderr, "varnet_pictures: cannot read frame %ld into %s\n", n, path.c_str());
                return 1;
            }
            std::printf("%s (frame %ld)\n", path.c_str(), n);
            drawn++;
        }
        if (frameEndedPhase(start)) endFrame(cursor, start);
    }
    if (drawn < 1 + PHASES) {
        std::fprintf(stderr, "varnet_pictures: only %d of the %d pictures within %ld frames\n", drawn, 1 + PHASES,
                     FRAME_LIMIT);
        return 1;
    }
    return 0;
}
