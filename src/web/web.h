// The page: varnet's GL 1.1 subset over WebGL 2, the toolkit over the
// browser's canvas, events and animation frames, and what the page says.
//
// All GL state lives in one context record, g_gl. Entry points change the
// record; vertices between glBegin and glEnd are gathered into one batch,
// and the batch is drawn (flushBatch) only when something it depends on
// is about to change or the frame is shown. Lighting is evaluated per
// vertex in the vertex shader, with the equation of OpenGL 1.1 for the
// default material and light model; flat shading takes the colour of the
// provoking vertex, which for a quad is its last vertex.
#pragma once

#include <cstdint>

// A vertex as the batch holds it: object coordinates, the current normal,
// and the index of its colour state in the batch's palette.
struct BatchVertex {
    float x, y, z;
    float nx, ny, nz;
    float state;
};

// What a vertex's colour starts from: for a lit vertex the emission and
// ambient terms of the lighting sum (the rest needs its position), for an
// unlit one the current colour. Vertices share entries.
struct PaletteEntry {
    float rgba[4];
    float lit;  // 1 while lighting was enabled for the vertex
};

// What a draw needs besides the vertices, laid out as page.js reads it:
// sixteen floats a matrix, column by column, as GL stores them.
inline constexpr int PALETTE_SIZE = 16;
struct DrawState {
    float projection[16];
    float modelview[16];
    float normalMatrix[16];        // inverse transpose of the modelview's upper 3x3, in a 4x4
    float lightPosition[4];        // eye coordinates
    float diffuse[4];              // material diffuse times light diffuse
    float specular[4];             // material specular times light specular
    float shininess;
    float light0;                  // 1 while light 0 is enabled
    float normalize;               // 1 while GL_NORMALIZE is enabled
    float flat;                    // 1 for flat shading, 0 for smooth
    float depthTest;               // 1 while the depth test is enabled
    float viewport[4];
    float paletteCount;
    float pad[3];
    PaletteEntry palette[PALETTE_SIZE];
};

// The largest batch: a frame of all sheets with outlines fits in two.
inline constexpr int BATCH_VERTICES = 16384;
// Lines take at most two indices a vertex, and a loop two more to close.
inline constexpr int BATCH_INDICES = BATCH_VERTICES * 2 + 2;

enum BatchKind : int32_t { BATCH_NONE, BATCH_TRIANGLES, BATCH_LINES };

// The GL context: every piece of state the subset has, with GL's initial values.
struct GlContext {
    // Matrices, column-major; the current mode selects which one changes.
    float matrix[2][16];  // 0: model-view, 1: projection
    int32_t matrixMode;

    // Lighting: light 0 (eye-space position and spot direction, colours),
    // the default material and light model, and the enable bits.
    float lightAmbient[4];
    float lightDiffuse[4];
    float lightSpecular[4];
    float lightPosition[4];
    float spotDirection[3];
    int32_t lighting;
    int32_t light0;
    int32_t normalize;
    int32_t depthTest;
    int32_t shadeFlat;

    // Current values, and the clear colour and viewport.
    float colour[4];
    float normal[3];
    float clearColour[4];
    int32_t viewport[4];

    // The primitive being specified: its mode, how many vertices it has had,
    // and where in the batch the first one is (a loop closes on it; a batch
    // that fills carries it into the next).
    int32_t beginMode;  // -1 outside glBegin/glEnd
    int32_t primitiveVertices;
    int32_t loopFirst;

    // The batch: vertices, indices, its kind, and the palette entry that the
    // next vertex takes (-1: to be found again after a colour change).
    BatchVertex vertices[BATCH_VERTICES];
    uint16_t indices[BATCH_INDICES];
    int32_t vertexCount;
    int32_t indexCount;
    int32_t batchKind;
    int32_t currentEntry;
    DrawState draw;
};

extern GlContext g_gl;

// GL's initial state, with the viewport the canvas's w x h; the toolkit calls
// it once the canvas has its context.
extern "C" void glInitContext(int w, int h);
// Draws and empties the batch.
void flushBatch();

// What page.js provides: the canvas's WebGL context and its draws, the
// browser's loop and events.
extern "C" {
int pageCreateWindow(const char* title, int32_t* size);
void pageDraw(int32_t kind, const BatchVertex* vertices, int32_t vertexCount, const uint16_t* indices,
              int32_t indexCount, const DrawState* state);
void pageClear(int32_t mask, const float* colour);
void pageMaxViewport(int32_t* dims);
void pagePostRedisplay();
void pageReshapeWindow(int32_t w, int32_t h);
void pageSetIdle(int32_t hasIdle);
void pageMainLoop();
}
