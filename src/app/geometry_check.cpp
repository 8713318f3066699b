// The window the toolkit's -geometry option asks for, checked before the
// toolkit reads it.
//
// The toolkit parses the option with Xlib's XParseGeometry (on Windows, with
// its own copy of it) and uses a size or position only where the string gives
// one; a size it is not given, or one the server or the GL cannot make, ends
// in a window of random size or in a crash. The check reads the same string
// with the same parser (parseGeometry, each platform's own) and, where the
// toolkit would go wrong, asks for its default size instead.
#include <GL/glut.h>

#include <cstdio>
#include <cstring>

#include "app/app.h"

static_assert(MAX_WINDOW_SIDE == 16384, "the message below names the largest side");

// checkGeometry: the toolkit takes the last -geometry on the line and skips
// the value of -display; everything else is left to it.
GeometryFix checkGeometry(int argc, char** argv) {
    GeometryFix fix = {0, 0, 0, 0, 0, 0, 0, nullptr, nullptr};
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "-geometry") == 0) {
            value = argv[++i];
        } else if (std::strcmp(argv[i], "-display") == 0) {
            i++;
        }
    }
    if (value == nullptr) return fix;

    int x = 0, y = 0;
    unsigned int w = 0, h = 0;
    const int mask = parseGeometry(value, &x, &y, &w, &h);
    const bool hasW = (mask & GEOMETRY_WIDTH) != 0, hasH = (mask & GEOMETRY_HEIGHT) != 0;
    if (hasW && hasH && w >= 1 && h >= 1 && w <= MAX_WINDOW_SIDE && h <= MAX_WINDOW_SIDE) return fix;

    fix.resize = 1;
    fix.value = value;
    if (hasW && hasH) {
        fix.complain = 1;
        fix.reason = "each side must be 1..16384";
    } else if (hasW || hasH) {
        fix.complain = 1;
        fix.reason = "only one side of the size is given";
    } else if ((mask & (GEOMETRY_X | GEOMETRY_Y)) == 0) {
        fix.complain = 1;
        fix.reason = "it is not a window geometry";
    }
    // The toolkit places a window from the right or bottom edge with the size
    // it had then; that size was not the one the window gets, so the place is
    // worked out again from the default size.
    if ((mask & GEOMETRY_X) && (mask & GEOMETRY_Y) && (mask & (GEOMETRY_X_NEGATIVE | GEOMETRY_Y_NEGATIVE))) {
        fix.place = 1;
        fix.x = x;
        fix.y = y;
        fix.fromRight = (mask & GEOMETRY_X_NEGATIVE) ? 1 : 0;
        fix.fromBottom = (mask & GEOMETRY_Y_NEGATIVE) ? 1 : 0;
    }
    return fix;
}

// applyGeometry: runs between glutInit and the window's creation.
void applyGeometry(const GeometryFix& fix) {
    if (fix.complain) {
        std::fprintf(stderr, "varnet: -geometry \"%s\": %s; using the default size %dx%d\n", fix.value, fix.reason,
                     DEFAULT_WINDOW_SIDE, DEFAULT_WINDOW_SIDE);
    }
    if (fix.resize) glutInitWindowSize(DEFAULT_WINDOW_SIDE, DEFAULT_WINDOW_SIDE);
    if (fix.place) {
        const int x = fix.fromRight ? glutGet(GLUT_SCREEN_WIDTH) + fix.x - DEFAULT_WINDOW_SIDE : fix.x;
        const int y = fix.fromBottom ? glutGet(GLUT_SCREEN_HEIGHT) + fix.y - DEFAULT_WINDOW_SIDE : fix.y;
        glutInitWindowPosition(x, y);
    }
}
