// The GL headers for the screen saver, which has no toolkit: the shared
// renderer and animation start include <GL/glut.h> for them alone, and
// Windows' gl.h and glu.h need the declarations of windows.h first.
#pragma once

#include <windows.h>

#include <GL/gl.h>
#include <GL/glu.h>
