// The toolkit on Windows: freeglut, built static from the source Debian's
// archive holds, which installs no glut.h of its own there. Its headers
// bring in the parts of windows.h that Windows' gl.h and glu.h need.
#pragma once

#include <GL/freeglut.h>
