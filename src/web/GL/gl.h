// The part of OpenGL 1.1 that varnet draws with, as the page's GL layer
// provides it over WebGL 2 (src/web/gl.cpp). Only these entry points and
// enumerants exist, so a call outside the subset fails to compile instead
// of drawing wrongly. The values are OpenGL's own.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int GLenum;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;

#define GL_LINE_LOOP 0x0002
#define GL_QUADS 0x0007
#define GL_BACK 0x0405
#define GL_LIGHTING 0x0B50
#define GL_DEPTH_TEST 0x0B71
#define GL_NORMALIZE 0x0BA1
#define GL_MAX_VIEWPORT_DIMS 0x0D3A
#define GL_AMBIENT 0x1200
#define GL_DIFFUSE 0x1201
#define GL_SPECULAR 0x1202
#define GL_POSITION 0x1203
#define GL_SPOT_DIRECTION 0x1204
#define GL_FLAT 0x1D00
#define GL_SMOOTH 0x1D01
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_LIGHT0 0x4000
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_COLOR_BUFFER_BIT 0x00004000

void glBegin(GLenum mode);
void glEnd(void);
void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void glNormal3fv(const GLfloat* v);
void glColor4fv(const GLfloat* v);

void glEnable(GLenum cap);
void glDisable(GLenum cap);
void glShadeModel(GLenum mode);
void glLightfv(GLenum light, GLenum pname, const GLfloat* params);

void glMatrixMode(GLenum mode);
void glLoadIdentity(void);
void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar);

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void glDrawBuffer(GLenum mode);
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void glClear(GLbitfield mask);
void glFlush(void);
void glGetIntegerv(GLenum pname, GLint* params);

#ifdef __cplusplus
}
#endif
