// varnet_pictures: the program's own start-up, frame driver and renderer,
// driven frame by frame on a scripted clock in a real window, with chosen
// frames read back from the X server and written as pictures.
//   varnet_pictures [--geometry WxH] FOLDER
//     writes first-frame.png, one frame inside each of the five phases of
//     the first cycle (phase-1-fall.png .. phase-5-cross-fade.png),
//     contact-sheet.png and preview.webp into FOLDER;
//   varnet_pictures --icons [--geometry WxH] FOLDER
//     runs only up to the hold frame and writes icon-48/64/128/256.png.
// The window is 640x480 unless the geometry says otherwise.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "choreo/phases.h"
#include "image.h"
#include "picks.h"
#include "preview.h"
#include "render/render.h"
#include "scene/sheets.h"
#include "support/leak_check.h"
#include "scripted_clock.h"

namespace {

// The default window, and the smallest one whose contact sheet still has
// room for the labels under the half-size frames.
constexpr int DEFAULT_W = 640;
constexpr int DEFAULT_H = 480;
constexpr int MIN_W = 320;
constexpr int MIN_H = 240;

// The hold phase, whose frame gives the icons.
constexpr int HOLD_PICK = 2;

// The preview: every PREVIEW_STEP-th frame (picks.h) shown for
// PREVIEW_FRAME_MS, a time-lapse at twice the speed, at half the window
// size; it runs on this long into the second fall.
constexpr int PREVIEW_FRAME_MS = 50;
constexpr int32_t PREVIEW_TAIL_MS = 2000;
constexpr long PREVIEW_LIMIT_BYTES = 4L * 1024 * 1024;

// The icon: a square from the hold frame, a third of the window's height on
// a side (256 pixels in a 1024x768 window), where the lit sheets cover the
// most ground while at least a quarter stays black, so that a few large
// outlined sheets on black fill it; it is scaled down to each theme size.
constexpr int ICON_CROP_DIVISOR = 3;
constexpr int ICON_SEARCH_STEP = 8;
constexpr double ICON_MIN_BLACK = 0.25;
const int kIconSizes[4] = {48, 64, 128, 256};

// The contact sheet's spacing and colours.
constexpr int SHEET_MARGIN = 12;
constexpr int LABEL_HEIGHT = 32;
constexpr int LABEL_BASELINE = 22;  // from the top of the label strip
const uint8_t kSheetBackground[3] = {24, 24, 24};
const uint8_t kLabelColour[3] = {235, 235, 235};

bool g_shown = false;

// Redraws the toolkit asks for on its own (exposure, mapping) are not frames:
// only the frame loop below calls onDisplay, so only it reads the clock.
void onToolkitDisplay() {}

// Notes that the window has been mapped.
void onWindowStatus(int state) {
    if (state != GLUT_HIDDEN) g_shown = true;
}

// The window's pixels as the X server shows them, top row first. The window
// is read rather than a GL buffer: this is the picture that the swap showed.
bool grabWindow(int w, int h, Image& out) {
    glFinish();
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    XSync(display, False);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out = blankImage(w, h, 0, 0, 0);
    const int rs = __builtin_ctzl(image->red_mask);
    const int gs = __builtin_ctzl(image->green_mask);
    const int bs = __builtin_ctzl(image->blue_mask);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* p = &out.rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>((pixel & image->red_mask) >> rs);
            p[1] = static_cast<uint8_t>((pixel & image->green_mask) >> gs);
            p[2] = static_cast<uint8_t>((pixel & image->blue_mask) >> bs);
        }
    }
    XDestroyImage(image);
    return true;
}

// Pumps the toolkit's events until the window is on the screen at the size
// asked for; gives up after ten seconds.
bool waitForWindow(int w, int h) {
    for (int i = 0; i < 2000; i++) {
        glutMainLoopEvent();
        if (g_shown && g_winW == w && g_winH == h) {
            for (int k = 0; k < 5; k++) glutMainLoopEvent();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Shows a clear colour and reads it back, so that a window whose pictures
// cannot be read is reported instead of giving black files. The clear colour
// is set back to the program's black afterwards.
bool probeWindow(int w, int h) {
    glClearColor(0.0f, 1.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    Image shown;
    const bool read = grabWindow(w, h, shown);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (!read) return false;
    for (size_t i = 0; i < shown.rgb.size(); i += 3)
        if (shown.rgb[i] != 0 || shown.rgb[i + 1] != 255 || shown.rgb[i + 2] != 0) return false;
    return true;
}

// A label drawn with the toolkit's bitmap font in the window and read back:
// a strip w by LABEL_HEIGHT with the text centred, white on black.
bool drawLabel(const char* text, int winW, int winH, int w, Image& out) {
    void* font = GLUT_BITMAP_HELVETICA_18;
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, winW, winH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, winW, 0.0, winH, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);
    const int width = glutBitmapLength(font, reinterpret_cast<const unsigned char*>(text));
    glRasterPos2i((winW - width) / 2, LABEL_HEIGHT - LABEL_BASELINE);
    for (const char* c = text; *c != '\0'; c++) glutBitmapCharacter(font, *c);
    glutSwapBuffers();
    Image window;
    if (!grabWindow(winW, winH, window)) return false;
    out = cropImage(window, (winW - w) / 2, winH - LABEL_HEIGHT, w, LABEL_HEIGHT);
    return true;
}

// The five phase frames at half size side by side, each named underneath.
Image contactSheet(const Image* frames, const Image* labels) {
    const int tw = frames[0].w / 2;
    const int th = frames[0].h / 2;
    const int w = SHEET_MARGIN + PHASES * (tw + SHEET_MARGIN);
    const int h = SHEET_MARGIN + th + LABEL_HEIGHT;
    Image sheet = blankImage(w, h, kSheetBackground[0], kSheetBackground[1], kSheetBackground[2]);
    for (int i = 0; i < PHASES; i++) {
        const int x = SHEET_MARGIN + i * (tw + SHEET_MARGIN);
        pasteImage(sheet, resizeImage(frames[i], tw, th), x, SHEET_MARGIN);
        // The label's brightness blends the text colour over the background.
        const Image& label = labels[i];
        for (int y = 0; y < label.h; y++) {
            for (int lx = 0; lx < label.w; lx++) {
                const double a = label.rgb[(static_cast<size_t>(y) * label.w + lx) * 3] / 255.0;
                uint8_t* p = &sheet.rgb[(static_cast<size_t>(SHEET_MARGIN + th + y) * w + x + lx) * 3];
                for (int c = 0; c < 3; c++)
                    p[c] = static_cast<uint8_t>(kSheetBackground[c] + (kLabelColour[c] - kSheetBackground[c]) * a + 0.5);
            }
        }
    }
    return sheet;
}

// True for a pixel of the background or of an outline.
bool isBlack(const Image& img, int x, int y) {
    const uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.w + x) * 3];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

// The icon's square: searched on a grid over the frame, the first best one
// in row order winning, so the choice is the same in every run.
Image iconSquare(const Image& frame) {
    const int side = frame.h / ICON_CROP_DIVISOR;
    const long area = static_cast<long>(side) * side;
    long best = -1;
    int bestX = (frame.w - side) / 2;
    int bestY = (frame.h - side) / 2;
    for (int y = 0; y + side <= frame.h; y += ICON_SEARCH_STEP) {
        for (int x = 0; x + side <= frame.w; x += ICON_SEARCH_STEP) {
            long lit = 0;
            for (int j = y; j < y + side; j++)
                for (int i = x; i < x + side; i++) lit += isBlack(frame, i, j) ? 0 : 1;
            if (area - lit >= ICON_MIN_BLACK * area && lit > best) {
                best = lit;
                bestX = x;
                bestY = y;
            }
        }
    }
    std::printf("icon square %dx%d at (%d, %d) of the hold frame, %.0f%% lit\n", side, side, bestX, bestY,
                100.0 * static_cast<double>(best) / static_cast<double>(area));
    return cropImage(frame, bestX, bestY, side, side);
}


// Reads "WxH" into w and h.
bool parseSize(const char* text, int& w, int& h) {
    char extra = 0;
    return std::sscanf(text, "%dx%d%c", &w, &h, &extra) == 2;
}

// The command line's rules, on stderr; the status for a bad command line.
int usage(const char* self) {
    std::fprintf(stderr, "usage: %s [--icons] [--geometry WxH] FOLDER   (W >= %d, H >= %d)\n", self, MIN_W,
                 MIN_H);
    return 2;
}

// Writes one PNG and says so; false after printing why not.
bool save(const std::string& folder, const std::string& name, const Image& img) {
    const std::string path = folder + "/" + name;
    if (!writePng(path, img)) {
        std::fprintf(stderr, "varnet_pictures: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%dx%d)\n", path.c_str(), img.w, img.h);
    return true;
}

// What one run of the frame loop keeps.
struct Capture {
    Image first;
    Image picked[PHASES];
    int previewFrames = 0;
};

// The frame loop, which from the first frame on is the program's main loop:
// one idle turn, then one display, as the toolkit alternates them. It reads
// back the first frame, the phase frames and, with a preview encoder, every
// PREVIEW_STEP-th frame. It stops right after the frame of phase lastPick
// when that is 0 or more, and otherwise PREVIEW_TAIL_MS into the second fall.
bool runFrames(int w, int h, PreviewEncoder* preview, int lastPick, Capture& cap) {
    PickCursor cursor;
    int32_t secondFallStart = 0;
    Image frame;
    for (long n = 0;; n++) {
        glutMainLoopEvent();
        const FrameStart start = frameStart();
        onIdle();
        onDisplay();

        // Phase frames are taken only from frames that the preview shows too.
        const int stage = pickOf(cursor, n, start);
        const bool pick = stage >= 0;
        const bool inPreview = preview != nullptr && n % PREVIEW_STEP == 0;
        if (n == 0 || pick || inPreview) {
            if (!grabWindow(w, h, frame)) {
                std::fprintf(stderr, "varnet_pictures: frame %ld could not be read\n", n);
                return false;
            }
        }
        if (n == 0) cap.first = frame;
        if (pick) {
            if (!pickFrameComplete()) {
                std::fprintf(stderr, "varnet_pictures: the %s frame has %d sheets and outlines %s\n",
                             kPicks[stage].label, g_activeCount, g_outline != 0 ? "on" : "off");
                return false;
            }
            cap.picked[stage] = frame;
            notePicked(cursor, stage);
            std::printf("%-10s frame %5ld at %6d ms, progress %.3f, %d sheets, outlines on\n", kPicks[stage].label,
                        n, g_nowMs, start.progress, g_activeCount);
            if (stage == lastPick) return true;
        }
        if (inPreview) {
            if (!addPreviewFrame(preview, resizeImage(frame, w / 2, h / 2))) {
                std::fprintf(stderr, "varnet_pictures: the preview encoder refused frame %ld\n", n);
                return false;
            }
            cap.previewFrames++;
        }
        if (frameEndedPhase(start)) {
            endFrame(cursor, start);
            if (cursor.stage == PHASES) secondFallStart = g_phaseStart;
        }
        if (cursor.stage == PHASES && msDiff(g_nowMs, secondFallStart) >= PREVIEW_TAIL_MS) return true;
    }
}

// The frames of the first cycle, the contact sheet and the preview.
bool writePictures(const std::string& folder, int w, int h, PreviewEncoder* preview, const Capture& cap) {
    Image labels[PHASES];
    for (int i = 0; i < PHASES; i++) {
        if (!drawLabel(kPicks[i].label, w, h, w / 2, labels[i])) {
            std::fprintf(stderr, "varnet_pictures: the label %s could not be read\n", kPicks[i].label);
            return false;
        }
    }
    bool ok = save(folder, "first-frame.png", cap.first);
    for (int i = 0; i < PHASES; i++) ok = ok && save(folder, kPicks[i].file, cap.picked[i]);
    ok = ok && save(folder, "contact-sheet.png", contactSheet(cap.picked, labels));
    if (!ok) return false;

    const std::string path = folder + "/preview.webp";
    const long bytes = closePreview(preview, path);
    if (bytes < 0) {
        std::fprintf(stderr, "varnet_pictures: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%dx%d, %d frames of %d ms, %ld bytes)\n", path.c_str(), w / 2, h / 2, cap.previewFrames,
                PREVIEW_FRAME_MS, bytes);
    if (bytes > PREVIEW_LIMIT_BYTES) {
        std::fprintf(stderr, "varnet_pictures: the preview is %ld bytes, over the limit of %ld\n", bytes,
                     PREVIEW_LIMIT_BYTES);
        return false;
    }
    return true;
}

// The icons, all from one square of the hold frame.
bool writeIcons(const std::string& folder, const Capture& cap) {
    const Image square = iconSquare(cap.picked[HOLD_PICK]);
    bool ok = true;
    for (int size : kIconSizes)
        ok = ok && save(folder, "icon-" + std::to_string(size) + ".png", resizeImage(square, size, size));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int w = DEFAULT_W;
    int h = DEFAULT_H;
    bool icons = false;
    std::string folder;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--geometry") == 0 && i + 1 < argc) {
            if (!parseSize(argv[++i], w, h)) return usage(argv[0]);
        } else if (std::strcmp(argv[i], "--icons") == 0) {
            icons = true;
        } else if (argv[i][0] == '-' || !folder.empty()) {
            return usage(argv[0]);
        } else {
            folder = argv[i];
        }
    }
    if (folder.empty() || w < MIN_W || h < MIN_H) return usage(argv[0]);
    std::error_code made;
    std::filesystem::create_directories(folder, made);

    // Start-up exactly as the program's main does it; the size comes in as
    // the toolkit's own option, as a user would give it.
    std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+0+0";
    char* toolkitArgv[] = {argv[0], const_cast<char*>("-geometry"), geometry.data(), nullptr};
    int toolkitArgc = 3;
    startUp(&toolkitArgc, toolkitArgv);

    // The frame loop below takes the toolkit loop's place.
    glutDisplayFunc(onToolkitDisplay);
    glutIdleFunc(nullptr);
    glutWindowStatusFunc(onWindowStatus);
    if (!waitForWindow(w, h)) {
        std::fprintf(stderr, "varnet_pictures: the window did not appear at %dx%d (it is %dx%d)\n", w, h,
                     g_winW, g_winH);
        return 1;
    }
    if (!probeWindow(w, h)) {
        std::fprintf(stderr, "varnet_pictures: the window's pixels cannot be read back\n");
        return 1;
    }

    PreviewEncoder* preview = nullptr;
    if (!icons) {
        preview = openPreview(w / 2, h / 2, PREVIEW_FRAME_MS);
        if (preview == nullptr) {
            std::fprintf(stderr, "varnet_pictures: no WebP animation encoder\n");
            return 1;
        }
    }
    Capture cap;
    bool ok = runFrames(w, h, preview, icons ? HOLD_PICK : -1, cap);
    ok = ok && (icons ? writeIcons(folder, cap) : writePictures(folder, w, h, preview, cap));
    checkLeaksNow();
    if (!ok) return 1;
    std::printf("%lld clock readings, %.2f s on the program's scale\n", static_cast<long long>(scriptedReadings()),
                g_nowMs / 1000.0);
    return 0;
}
