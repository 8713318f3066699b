// varnet: a cloud of 2048 sheets falling, aligning and sweeping in one window.
#include <GL/glut.h>

#include "app/app.h"

int main(int argc, char** argv) {
    startUp(&argc, argv);
    glutMainLoop();
    return 0;
}
