// The toolkit calls varnet makes, provided by the page (src/web/glut.cpp and
// page.js): the canvas is the window, the browser's animation frames drive
// the main loop.
#pragma once

#include <GL/gl.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GLUT_RGB 0
#define GLUT_DOUBLE 2
#define GLUT_DEPTH 16

void glutInit(int* argc, char** argv);
void glutInitDisplayMode(unsigned int mode);
int glutCreateWindow(const char* title);
void glutSetWindow(int window);
void glutDisplayFunc(void (*callback)(void));
void glutIdleFunc(void (*callback)(void));
void glutReshapeFunc(void (*callback)(int width, int height));
void glutKeyboardFunc(void (*callback)(unsigned char key, int x, int y));
void glutPostRedisplay(void);
void glutReshapeWindow(int width, int height);
void glutSwapBuffers(void);
void glutMainLoop(void);

#ifdef __cplusplus
}
#endif
