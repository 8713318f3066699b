// A stand-in for GL, GLU and GLUT that does nothing and allocates nothing:
// linked in place of the real libraries, the system's start-up, renderer and
// callbacks run unchanged while a test counts what they themselves allocate.
// The window it "creates" is 300 x 300, the toolkit's default, and is no X
// window: there is no current display, so no size hint is set on it.
#include <GL/glu.h>
#include <GL/glut.h>
#include <GL/glx.h>

extern "C" {
void glBegin(GLenum) {}
void glEnd() {}
void glClear(GLbitfield) {}
void glClearColor(GLfloat, GLfloat, GLfloat, GLfloat) {}
void glColor4fv(const GLfloat*) {}
void glDisable(GLenum) {}
void glEnable(GLenum) {}
void glDrawBuffer(GLenum) {}
void glFlush() {}
void glFrustum(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {}
void glLightfv(GLenum, GLenum, const GLfloat*) {}
void glLoadIdentity() {}
void glMatrixMode(GLenum) {}
void glNormal3fv(const GLfloat*) {}
void glShadeModel(GLenum) {}
void glVertex3f(GLfloat, GLfloat, GLfloat) {}
void glViewport(GLint, GLint, GLsizei, GLsizei) {}
// The largest viewport a GL reports; far above the stand-in window.
void glGetIntegerv(GLenum, GLint* out) {
    out[0] = 16384;
    out[1] = 16384;
}
Display* glXGetCurrentDisplay() { return nullptr; }
GLXDrawable glXGetCurrentDrawable() { return 0; }
void gluLookAt(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {}

void glutInit(int*, char**) {}
void glutInitDisplayMode(unsigned int) {}
void glutInitWindowSize(int, int) {}
void glutInitWindowPosition(int, int) {}
int glutCreateWindow(const char*) { return 1; }
void glutSetWindow(int) {}
void glutDisplayFunc(void (*)()) {}
void glutIdleFunc(void (*)()) {}
void glutReshapeFunc(void (*)(int, int)) {}
void glutKeyboardFunc(void (*)(unsigned char, int, int)) {}
void glutReshapeWindow(int, int) {}
void glutPostRedisplay() {}
void glutSwapBuffers() {}
int glutGet(GLenum) { return 300; }
}
