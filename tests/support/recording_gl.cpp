// The entry points take their signatures (and C linkage) from the system
// headers, so a mismatch with what the code under test calls fails to build.
#include "support/recording_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>
#include <GL/glx.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace rec {

namespace {
// Calls in the order they were made, until clearCalls() empties the log; the settings below
// outlast that.
std::vector<Call> g_log;
int g_viewLimit[2] = {16384, 16384};
int g_screen[2] = {1024, 768};
Registered g_registered;
bool g_windowPresent = false;
char g_display[1];  // the stand-in display: only its address is used
std::vector<double> g_windowHints;

// GLenum, int and float values all fit a double exactly, so logs can be compared without a
// tolerance. A float keeps its own rounding: 0.1f is logged as 0.10000000149011612, which does not
// equal the double 0.1.
void add(const char* name, std::initializer_list<double> args) {
    g_log.push_back(Call{name, std::vector<double>(args)});
}

// The values are copied at the call, since the caller may reuse its array before the log is read.
// The scalar arguments come first: glLightfv with GL_POSITION logs 6 numbers, the light, the
// parameter and 4 coordinates.
void addVector(const char* name, std::initializer_list<double> head, const GLfloat* values, int count) {
    Call call{name, std::vector<double>(head)};
    for (int i = 0; i < count; i++) call.args.push_back(values[i]);
    g_log.push_back(call);
}

// How many values glLightfv reads for a parameter.
int lightValueCount(GLenum pname) {
    // The count must match what the caller's array holds: taking 4 where GL_SPOT_DIRECTION
    // supplies 3 would read past its end. The default covers single-valued parameters such as
    // GL_SPOT_CUTOFF.
    switch (pname) {
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_POSITION:
            return 4;
        case GL_SPOT_DIRECTION:
            return 3;
        default:
            return 1;
    }
}
}  // namespace

void setViewLimit(int w, int h) {
    g_viewLimit[0] = w;
    g_viewLimit[1] = h;
}
void setScreenSize(int w, int h) {
    g_screen[0] = w;
    g_screen[1] = h;
}
Registered& registered() { return g_registered; }
void setCurrentWindow(bool present) { g_windowPresent = present; }
void setWindowHints(const std::vector<double>& hints) { g_windowHints = hints; }

namespace {
// XSizeHints as its 18 numbers, in declaration order.
std::vector<double> hintNumbers(const XSizeHints& h) {
    // Index for index the order in which XGetWMNormalHints reads them back, from 0 for flags to 17
    // for win_gravity; a change here needs the same change there.
    return {double(h.flags),        double(h.x),            double(h.y),           double(h.width),
            double(h.height),       double(h.min_width),    double(h.min_height),  double(h.max_width),
            double(h.max_height),   double(h.width_inc),    double(h.height_inc),  double(h.min_aspect.x),
            double(h.min_aspect.y), double(h.max_aspect.x), double(h.max_aspect.y), double(h.base_width),
            double(h.base_height),  double(h.win_gravity)};
}
bool isStandInDisplay(Display* d) { return reinterpret_cast<char*>(d) == g_display; }
}  // namespace

std::vector<double> text(const char* s) {
    std::vector<double> codes;
    // Through unsigned char, so that bytes above 127 become 128 to 255 on every platform and not
    // negative numbers. "Hi" gives 72, 105; the closing zero is left out.
    for (const char* p = s; *p; ++p) codes.push_back(static_cast<unsigned char>(*p));
    return codes;
}

const std::vector<Call>& calls() { return g_log; }
void clearCalls() { g_log.clear(); }
// Puts a mark without arguments among the recorded calls, so that a test can see what came before
// and after it.
void note(const std::string& name) { g_log.push_back(Call{name, {}}); }

std::string describe(const Call& call) {
    std::string out = call.name + "(";
    for (size_t i = 0; i < call.args.size(); i++) {
        char buf[40];
        // 17 significant digits tell any two different doubles apart, so a difference in the last
        // bit still shows. The longest such number takes 24 characters, which fits the buffer.
        std::snprintf(buf, sizeof buf, "%.17g", call.args[i]);
        if (i > 0) out += ", ";
        out += buf;
    }
    return out + ")";
}

std::string firstDifference(const std::vector<Call>& expected, const std::vector<Call>& actual) {
    const size_t n = expected.size() < actual.size() ? expected.size() : actual.size();
    // Steps over the common start. If one log is the start of the other, i ends at n and the
    // shorter side prints as <end>: 3 calls expected and only the first 2 recorded gives "logs
    // part at call 2", counted from 0.
    size_t i = 0;
    while (i < n && expected[i] == actual[i]) i++;
    if (i == n && expected.size() == actual.size()) return "";
    std::string out = "logs part at call " + std::to_string(i) + " (expected " +
                      std::to_string(expected.size()) + " calls, recorded " + std::to_string(actual.size()) +
                      "): expected ";
    out += i < expected.size() ? describe(expected[i]) : "<end>";
    out += ", recorded ";
    out += i < actual.size() ? describe(actual[i]) : "<end>";
    return out;
}

}  // namespace rec

using rec::add;
using rec::addVector;

// From here on the functions bear the libraries' own names, so the code under test links to them
// unchanged. The GL ones need no context and keep no GL state.
void GLAPIENTRY glDrawBuffer(GLenum mode) { add("glDrawBuffer", {double(mode)}); }
void GLAPIENTRY glClear(GLbitfield mask) { add("glClear", {double(mask)}); }
void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    add("glViewport", {double(x), double(y), double(width), double(height)});
}
void GLAPIENTRY glMatrixMode(GLenum mode) { add("glMatrixMode", {double(mode)}); }
void GLAPIENTRY glLoadIdentity(void) { add("glLoadIdentity", {}); }
void GLAPIENTRY glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                          GLdouble zFar) {
    add("glFrustum", {left, right, bottom, top, zNear, zFar});
}
void GLAPIENTRY glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    addVector("glLightfv", {double(light), double(pname)}, params, rec::lightValueCount(pname));
}
void GLAPIENTRY gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                          GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    add("gluLookAt", {eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ});
}
void GLAPIENTRY glBegin(GLenum mode) { add("glBegin", {double(mode)}); }
void GLAPIENTRY glEnd(void) { add("glEnd", {}); }
void GLAPIENTRY glNormal3fv(const GLfloat* v) { addVector("glNormal3fv", {}, v, 3); }
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) { add("glVertex3f", {x, y, z}); }
void GLAPIENTRY glEnable(GLenum cap) { add("glEnable", {double(cap)}); }
void GLAPIENTRY glDisable(GLenum cap) { add("glDisable", {double(cap)}); }
void GLAPIENTRY glColor4fv(const GLfloat* v) { addVector("glColor4fv", {}, v, 4); }
void GLAPIENTRY glShadeModel(GLenum mode) { add("glShadeModel", {double(mode)}); }
void GLAPIENTRY glFlush(void) { add("glFlush", {}); }

void GLAPIENTRY glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    add("glClearColor", {red, green, blue, alpha});
}
// The log holds the query and not the answer. For a query other than the viewport limit, params
// stays as the caller left it.
void GLAPIENTRY glGetIntegerv(GLenum pname, GLint* params) {
    add("glGetIntegerv", {double(pname)});
    if (pname == GL_MAX_VIEWPORT_DIMS) {
        params[0] = rec::g_viewLimit[0];
        params[1] = rec::g_viewLimit[1];
    }
}

void FGAPIENTRY glutSwapBuffers(void) { add("glutSwapBuffers", {}); }
void FGAPIENTRY glutPostRedisplay(void) { add("glutPostRedisplay", {}); }
void FGAPIENTRY glutReshapeWindow(int width, int height) { add("glutReshapeWindow", {double(width), double(height)}); }

// argc and argv stay as they are, where the real glutInit takes out the options it knows. The
// pointer and the words at this moment are both kept for the test.
void FGAPIENTRY glutInit(int* pargc, char** argv) {
    add("glutInit", {double(*pargc)});
    rec::g_registered.initArgv = argv;
    rec::g_registered.initArgs.assign(argv, argv + *pargc);
}
void FGAPIENTRY glutInitWindowSize(int width, int height) { add("glutInitWindowSize", {double(width), double(height)}); }
void FGAPIENTRY glutInitWindowPosition(int x, int y) { add("glutInitWindowPosition", {double(x), double(y)}); }
void FGAPIENTRY glutInitDisplayMode(unsigned int mode) { add("glutInitDisplayMode", {double(mode)}); }
int FGAPIENTRY glutGet(GLenum query) {
    add("glutGet", {double(query)});
    if (query == GLUT_SCREEN_WIDTH) return rec::g_screen[0];
    if (query == GLUT_SCREEN_HEIGHT) return rec::g_screen[1];
    return 0;
}
int FGAPIENTRY glutCreateWindow(const char* title) {
    rec::g_log.push_back(rec::Call{"glutCreateWindow", rec::text(title)});
    return rec::WINDOW_ID;
}
void FGAPIENTRY glutSetWindow(int window) { add("glutSetWindow", {double(window)}); }
// The log gets the name alone; the pointer goes to registered(), where a test can take it and call
// it. Nothing here runs a callback.
void FGAPIENTRY glutDisplayFunc(void (*callback)(void)) {
    add("glutDisplayFunc", {});
    rec::g_registered.display = callback;
}
void FGAPIENTRY glutIdleFunc(void (*callback)(void)) {
    add("glutIdleFunc", {});
    rec::g_registered.idle = callback;
}
void FGAPIENTRY glutReshapeFunc(void (*callback)(int, int)) {
    add("glutReshapeFunc", {});
    rec::g_registered.reshape = callback;
}
void FGAPIENTRY glutKeyboardFunc(void (*callback)(unsigned char, int, int)) {
    add("glutKeyboardFunc", {});
    rec::g_registered.keyboard = callback;
}

// This and the drawable both follow g_windowPresent, so the code under test sees either a display
// and a window or neither.
Display* glXGetCurrentDisplay(void) {
    add("glXGetCurrentDisplay", {});
    return rec::g_windowPresent ? reinterpret_cast<Display*>(rec::g_display) : nullptr;
}
GLXDrawable glXGetCurrentDrawable(void) {
    add("glXGetCurrentDrawable", {});
    return rec::g_windowPresent ? rec::WINDOW_XID : 0;
}

// The size-hint calls take the place of Xlib's in this program; a display
// other than the stand-in's would be a call that reached a real server.
Status XGetWMNormalHints(Display* display, Window w, XSizeHints* hints, long* supplied) {
    add("XGetWMNormalHints", {double(w)});
    if (!rec::isStandInDisplay(display)) std::abort();
    // The zero status leaves hints and supplied unwritten, as for a window that has no such
    // property.
    if (rec::g_windowHints.size() != rec::SIZE_HINT_COUNT) return 0;
    const std::vector<double>& v = rec::g_windowHints;
    XSizeHints h;
    h.flags = long(v[0]);
    h.x = int(v[1]);
    h.y = int(v[2]);
    h.width = int(v[3]);
    h.height = int(v[4]);
    h.min_width = int(v[5]);
    h.min_height = int(v[6]);
    h.max_width = int(v[7]);
    h.max_height = int(v[8]);
    h.width_inc = int(v[9]);
    h.height_inc = int(v[10]);
    h.min_aspect.x = int(v[11]);
    h.min_aspect.y = int(v[12]);
    h.max_aspect.x = int(v[13]);
    h.max_aspect.y = int(v[14]);
    h.base_width = int(v[15]);
    h.base_height = int(v[16]);
    h.win_gravity = int(v[17]);
    *hints = h;
    *supplied = USPosition | USSize | PAllHints | PBaseSize | PWinGravity;
    return 1;
}
void XSetWMNormalHints(Display* display, Window w, XSizeHints* hints) {
    if (!rec::isStandInDisplay(display)) std::abort();
    // The window followed by its 18 hints, 19 numbers in all. g_windowHints is not changed, so a
    // later XGetWMNormalHints still answers with what the test set.
    rec::Call call{"XSetWMNormalHints", {double(w)}};
    const std::vector<double> numbers = rec::hintNumbers(*hints);
    call.args.insert(call.args.end(), numbers.begin(), numbers.end());
    rec::g_log.push_back(call);
}
int XFlush(Display* display) {
    add("XFlush", {});
    if (!rec::isStandInDisplay(display)) std::abort();
    return 1;
}
