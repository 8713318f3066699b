// Recording stand-in for GL, GLU and GLUT: every entry point that the
// renderer, the callbacks and start-up use appends one record to a call log
// instead of drawing or opening a window, so a test can check the exact calls
// and their arguments.
#pragma once

#include <string>
#include <vector>

namespace rec {

// One call: the entry point's name and its arguments in order. Every
// argument is widened to double, which is exact for enums, ints, floats and
// doubles alike. A pointer argument is replaced by the values GL reads
// through it (four for colours and light positions, three for a normal or a
// spot direction, one for a scalar light parameter). A string goes in as its
// character codes; a callback or a buffer that GL writes into goes in as
// nothing (see registered()).
struct Call {
    std::string name;
    std::vector<double> args;

    bool operator==(const Call&) const = default;
};

// The calls since the last clear, oldest first.
const std::vector<Call>& calls();
void clearCalls();

// Appends a marker of the test's own, e.g. from a phase handler, so its place
// among the GL calls can be checked.
void note(const std::string& name);

// "glVertex3f(95, 0, -55)", with every value printed to full precision.
std::string describe(const Call& call);

// Empty when the two logs are equal; otherwise where they first part, with
// the expected and the recorded call at that place and both lengths.
std::string firstDifference(const std::vector<Call>& expected, const std::vector<Call>& actual);

// What the toolkit stand-in answers and what it was given.
// glGetIntegerv(GL_MAX_VIEWPORT_DIMS) writes these two sides.
void setViewLimit(int w, int h);
// glutGet(GLUT_SCREEN_WIDTH) and glutGet(GLUT_SCREEN_HEIGHT) answer these.
void setScreenSize(int w, int h);
// The identifier that glutCreateWindow returns.
inline constexpr int WINDOW_ID = 7;

// The GL's current display and drawable, through which start-up reaches the
// toolkit's X window. Without a window (the default) glXGetCurrentDisplay
// answers no display. With one it answers a display of the stand-in's own,
// which only the stand-in's XGetWMNormalHints, XSetWMNormalHints and XFlush
// accept, and glXGetCurrentDrawable answers WINDOW_XID.
void setCurrentWindow(bool present);
inline constexpr unsigned long WINDOW_XID = 0x2a00007;
// The size hints that XGetWMNormalHints finds on that window, as the 18
// numbers of XSizeHints in declaration order: flags, x, y, width, height,
// min_width, min_height, max_width, max_height, width_inc, height_inc,
// min_aspect.x, min_aspect.y, max_aspect.x, max_aspect.y, base_width,
// base_height, win_gravity. Empty: the window has no such property.
// XGetWMNormalHints records its window; XSetWMNormalHints records its window
// and then the same 18 numbers.
void setWindowHints(const std::vector<double>& hints);
inline constexpr int SIZE_HINT_COUNT = 18;

// The callbacks most recently registered, and the command line that glutInit
// was given (the strings as they were at the call).
struct Registered {
    void (*display)() = nullptr;
    void (*idle)() = nullptr;
    void (*reshape)(int, int) = nullptr;
    void (*keyboard)(unsigned char, int, int) = nullptr;
    char** initArgv = nullptr;
    std::vector<std::string> initArgs;
};
Registered& registered();

// A string argument (a window title) as the arguments of a Call: one
// character code each.
std::vector<double> text(const char* s);

}  // namespace rec
