// The GL 1.1 subset over WebGL 2: the entry points change the context
// record, the vertices of glBegin/glEnd gather into one batch, and
// flushBatch hands the batch with everything its draw needs to page.js.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "web/web.h"

GlContext g_gl;

// The default material and light model, which varnet never changes:
// ambient 0.2, diffuse 0.8, no specular, no emission, shininess 0, and a
// scene ambient of 0.2.
static const float kMaterialAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
static const float kMaterialDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
static const float kMaterialSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
static const float kMaterialEmission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
static const float kMaterialShininess = 0.0f;
static const float kSceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};

static void setIdentity(float* m) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// glInitContext: GL's initial state, as a context has it when first made
// current; the viewport starts as the whole canvas.
void glInitContext(int w, int h) {
    setIdentity(g_gl.matrix[0]);
    setIdentity(g_gl.matrix[1]);
    g_gl.matrixMode = 0;
    const float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::memcpy(g_gl.lightAmbient, ambient, sizeof ambient);
    std::memcpy(g_gl.lightDiffuse, white, sizeof white);  // light 0's own defaults
    std::memcpy(g_gl.lightSpecular, white, sizeof white);
    std::memcpy(g_gl.lightPosition, position, sizeof position);
    g_gl.spotDirection[0] = 0.0f;
    g_gl.spotDirection[1] = 0.0f;
    g_gl.spotDirection[2] = -1.0f;
    g_gl.lighting = g_gl.light0 = g_gl.normalize = g_gl.depthTest = 0;
    g_gl.shadeFlat = 0;
    std::memcpy(g_gl.colour, white, sizeof white);
    g_gl.normal[0] = 0.0f;
    g_gl.normal[1] = 0.0f;
    g_gl.normal[2] = 1.0f;
    std::memset(g_gl.clearColour, 0, sizeof g_gl.clearColour);
    g_gl.viewport[0] = g_gl.viewport[1] = 0;
    g_gl.viewport[2] = w;
    g_gl.viewport[3] = h;
    g_gl.beginMode = -1;
    g_gl.vertexCount = g_gl.indexCount = 0;
    g_gl.batchKind = BATCH_NONE;
    g_gl.currentEntry = -1;
    g_gl.draw.paletteCount = 0.0f;
}

// Most state may not change between glBegin and glEnd; GL ignores such calls.
static bool insideBegin() { return g_gl.beginMode >= 0; }

// ---- Matrices -------------------------------------------------------------

// multiplyCurrent: current = current * m, evaluated in double, stored as float.
static void multiplyCurrent(const double* m) {
    flushBatch();
    float* c = g_gl.matrix[g_gl.matrixMode];
    float r[16];
    for (int col = 0; col < 4; col++) {
        for (int row = 0; row < 4; row++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) sum += static_cast<double>(c[k * 4 + row]) * m[col * 4 + k];
            r[col * 4 + row] = static_cast<float>(sum);
        }
    }
    std::memcpy(c, r, sizeof r);
}

void glMatrixMode(GLenum mode) {
    if (insideBegin()) return;
    if (mode == GL_MODELVIEW) g_gl.matrixMode = 0;
    if (mode == GL_PROJECTION) g_gl.matrixMode = 1;
}

void glLoadIdentity() {
    if (insideBegin()) return;
    flushBatch();
    setIdentity(g_gl.matrix[g_gl.matrixMode]);
}

// glFrustum: the perspective matrix of GL 1.1, multiplied onto the current one.
void glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    if (insideBegin() || n <= 0.0 || f <= 0.0 || l == r || b == t || n == f) return;
    double m[16] = {};
    m[0] = 2.0 * n / (r - l);
    m[5] = 2.0 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0;
    m[14] = -2.0 * f * n / (f - n);
    multiplyCurrent(m);
}

// gluLookAt: the rotation that takes the viewing direction to -z and up to
// +y (the side vector normalized), then the translation of the eye to the
// origin.
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
               GLdouble uy, GLdouble uz) {
    if (insideBegin()) return;
    double f[3] = {cx - ex, cy - ey, cz - ez};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (fl == 0.0) return;
    for (double& v : f) v /= fl;
    double s[3] = {f[1] * uz - f[2] * uy, f[2] * ux - f[0] * uz, f[0] * uy - f[1] * ux};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (sl == 0.0) return;
    for (double& v : s) v /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    double m[16] = {};
    for (int i = 0; i < 3; i++) {
        m[i * 4 + 0] = static_cast<float>(s[i]);
        m[i * 4 + 1] = static_cast<float>(u[i]);
        m[i * 4 + 2] = static_cast<float>(-f[i]);
    }
    m[15] = 1.0;
    multiplyCurrent(m);
    double tr[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -ex, -ey, -ez, 1};
    multiplyCurrent(tr);
}

// ---- Lighting and enables -------------------------------------------------

void glLightfv(GLenum light, GLenum pname, const GLfloat* p) {
    if (insideBegin() || light != GL_LIGHT0) return;
    const float* mv = g_gl.matrix[0];
    switch (pname) {
        case GL_AMBIENT:
            std::memcpy(g_gl.lightAmbient, p, 4 * sizeof(float));
            g_gl.currentEntry = -1;  // only the palette of later vertices changes
            break;
        case GL_DIFFUSE:
            flushBatch();
            std::memcpy(g_gl.lightDiffuse, p, 4 * sizeof(float));
            break;
        case GL_SPECULAR:
            flushBatch();
            std::memcpy(g_gl.lightSpecular, p, 4 * sizeof(float));
            break;
        case GL_POSITION:  // taken into eye coordinates by the model-view matrix
            flushBatch();
            for (int row = 0; row < 4; row++) {
                double sum = 0.0;
                for (int k = 0; k < 4; k++) sum += static_cast<double>(mv[k * 4 + row]) * p[k];
                g_gl.lightPosition[row] = static_cast<float>(sum);
            }
            break;
        case GL_SPOT_DIRECTION:  // by the upper 3x3; with the cut-off at 180 it has no effect
            for (int row = 0; row < 3; row++) {
                double sum = 0.0;
                for (int k = 0; k < 3; k++) sum += static_cast<double>(mv[k * 4 + row]) * p[k];
                g_gl.spotDirection[row] = static_cast<float>(sum);
            }
            break;
        default:
            break;
    }
}

static void setCap(GLenum cap, int32_t on) {
    if (insideBegin()) return;
    switch (cap) {
        case GL_LIGHTING:
            g_gl.lighting = on;
            g_gl.currentEntry = -1;
            break;
        case GL_LIGHT0:
            if (g_gl.light0 != on) flushBatch();
            g_gl.light0 = on;
            g_gl.currentEntry = -1;
            break;
        case GL_NORMALIZE:
            if (g_gl.normalize != on) flushBatch();
            g_gl.normalize = on;
            break;
        case GL_DEPTH_TEST:
            if (g_gl.depthTest != on) flushBatch();
            g_gl.depthTest = on;
            break;
        default:
            break;
    }
}

void glEnable(GLenum cap) { setCap(cap, 1); }
void glDisable(GLenum cap) { setCap(cap, 0); }

void glShadeModel(GLenum mode) {
    if (insideBegin() || (mode != GL_FLAT && mode != GL_SMOOTH)) return;
    const int32_t flat = mode == GL_FLAT ? 1 : 0;
    if (flat != g_gl.shadeFlat) flushBatch();
    g_gl.shadeFlat = flat;
}

// ---- Current values and vertices ------------------------------------------

void glColor4fv(const GLfloat* v) {
    std::memcpy(g_gl.colour, v, 4 * sizeof(float));
    g_gl.currentEntry = -1;
}

void glNormal3fv(const GLfloat* v) { std::memcpy(g_gl.normal, v, 3 * sizeof(float)); }

// currentPaletteEntry: the colour state a vertex given now starts from. A
// lit vertex's is the part of the lighting sum that does not depend on
// where it is: e + a_m * a_s + a_m * a_l (the last only while light 0 is
// on), with the material's diffuse alpha; an unlit one's the current colour.
static PaletteEntry currentPaletteEntry() {
    PaletteEntry e;
    if (g_gl.lighting) {
        for (int c = 0; c < 3; c++) {
            double sum = static_cast<double>(kMaterialEmission[c]) +
                         static_cast<double>(kMaterialAmbient[c]) * kSceneAmbient[c];
            if (g_gl.light0) sum += static_cast<double>(kMaterialAmbient[c]) * g_gl.lightAmbient[c];
            e.rgba[c] = static_cast<float>(sum);
        }
        e.rgba[3] = kMaterialDiffuse[3];
        e.lit = 1.0f;
    } else {
        std::memcpy(e.rgba, g_gl.colour, sizeof e.rgba);
        e.lit = 0.0f;
    }
    return e;
}

// addEntry: the palette index of an entry, added if the palette lacks it;
// -1 when the palette is full.
static int32_t addEntry(const PaletteEntry& e) {
    DrawState& d = g_gl.draw;
    const int count = static_cast<int>(d.paletteCount);
    for (int i = 0; i < count; i++)
        if (std::memcmp(&d.palette[i], &e, sizeof e) == 0) return i;
    if (count == PALETTE_SIZE) return -1;
    d.palette[count] = e;
    d.paletteCount = static_cast<float>(count + 1);
    return count;
}

// pushVertex: appends a vertex with the palette index of its colour entry;
// the caller has made room.
static int32_t pushVertex(const BatchVertex& v, int32_t entry) {
    BatchVertex& out = g_gl.vertices[g_gl.vertexCount];
    out = v;
    out.state = static_cast<float>(entry);
    return g_gl.vertexCount++;
}

static void pushIndex(int32_t i) { g_gl.indices[g_gl.indexCount++] = static_cast<uint16_t>(i); }

// restartBatch: draws the batch while a primitive is still open, and starts
// the next one with the open primitive's vertices that later ones join to:
// the quad's vertices so far, or the loop's first and last vertex.
static void restartBatch() {
    BatchVertex carried[3];
    PaletteEntry entries[3];
    int n = 0;
    const DrawState& d = g_gl.draw;
    auto keep = [&](const BatchVertex& v) {
        carried[n] = v;
        entries[n] = d.palette[static_cast<int>(v.state)];
        n++;
    };
    if (g_gl.beginMode == GL_QUADS) {
        const int open = g_gl.primitiveVertices % 4;
        for (int i = g_gl.vertexCount - open; i < g_gl.vertexCount; i++) keep(g_gl.vertices[i]);
    } else if (g_gl.beginMode == GL_LINE_LOOP && g_gl.primitiveVertices > 0) {
        keep(g_gl.vertices[g_gl.loopFirst]);
        if (g_gl.primitiveVertices > 1) keep(g_gl.vertices[g_gl.vertexCount - 1]);
    }
    const int32_t kind = g_gl.batchKind;
    flushBatch();
    g_gl.batchKind = kind;
    for (int i = 0; i < n; i++) pushVertex(carried[i], addEntry(entries[i]));
    // The loop's first vertex is now this batch's vertex 0; the segments so
    // far are drawn, and the next vertex joins the carried last one.
    if (g_gl.beginMode == GL_LINE_LOOP && n > 0) g_gl.loopFirst = 0;
    g_gl.currentEntry = -1;
}

void glBegin(GLenum mode) {
    if (insideBegin() || (mode != GL_QUADS && mode != GL_LINE_LOOP)) return;
    const int32_t kind = mode == GL_QUADS ? BATCH_TRIANGLES : BATCH_LINES;
    if (g_gl.batchKind != kind) flushBatch();  // primitives are drawn in the order given
    g_gl.batchKind = kind;
    g_gl.beginMode = static_cast<int32_t>(mode);
    g_gl.primitiveVertices = 0;
}

// glVertex3f: a vertex of the open primitive. Every fourth vertex of
// GL_QUADS completes a quad, drawn as the triangles (0, 1, 3) and (1, 2, 3):
// both end on the quad's last vertex, which is the provoking vertex of a quad
// in GL and the one whose colour flat shading gives a triangle in WebGL 2.
// Every vertex after a loop's first adds the segment from the one before.
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!insideBegin()) return;
    if (g_gl.vertexCount == BATCH_VERTICES) restartBatch();
    // The colour entry is looked up only after a change of colour state; a
    // full palette has the batch drawn first.
    if (g_gl.currentEntry < 0) {
        const PaletteEntry e = currentPaletteEntry();
        g_gl.currentEntry = addEntry(e);
        if (g_gl.currentEntry < 0) {
            restartBatch();
            g_gl.currentEntry = addEntry(e);
        }
    }
    const BatchVertex v = {x, y, z, g_gl.normal[0], g_gl.normal[1], g_gl.normal[2], 0.0f};
    const int32_t i = pushVertex(v, g_gl.currentEntry);
    g_gl.primitiveVertices++;
    if (g_gl.beginMode == GL_QUADS) {
        if (g_gl.primitiveVertices % 4 == 0) {
            const int32_t q = i - 3;
            pushIndex(q), pushIndex(q + 1), pushIndex(q + 3);
            pushIndex(q + 1), pushIndex(q + 2), pushIndex(q + 3);
        }
    } else if (g_gl.primitiveVertices == 1) {
        g_gl.loopFirst = i;
    } else {
        pushIndex(i - 1), pushIndex(i);
    }
}

// glEnd: a loop of two vertices or more closes on its first; the vertices
// of a quad left open are dropped, as GL drops them.
void glEnd() {
    if (!insideBegin()) return;
    if (g_gl.beginMode == GL_LINE_LOOP && g_gl.primitiveVertices >= 2) {
        pushIndex(g_gl.vertexCount - 1), pushIndex(g_gl.loopFirst);
    } else if (g_gl.beginMode == GL_QUADS) {
        g_gl.vertexCount -= g_gl.primitiveVertices % 4;
    }
    g_gl.beginMode = -1;
}

// ---- The batch's draw -----------------------------------------------------

// normalMatrix: the inverse transpose of the model-view's upper 3x3, which
// takes normals to eye coordinates.
static void normalMatrix(const float* m, float* out) {
    double a[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) a[r][c] = m[c * 4 + r];
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    std::memset(out, 0, 16 * sizeof(float));
    out[15] = 1.0f;
    if (det == 0.0) return;
    // The inverse is the adjugate over the determinant; its transpose is the
    // cofactor matrix over the determinant.
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            const double cof = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
            out[c * 4 + r] = static_cast<float>(cof / det);
        }
    }
}

void flushBatch() {
    if (g_gl.indexCount > 0) {
        DrawState& d = g_gl.draw;
        std::memcpy(d.projection, g_gl.matrix[1], sizeof d.projection);
        std::memcpy(d.modelview, g_gl.matrix[0], sizeof d.modelview);
        normalMatrix(g_gl.matrix[0], d.normalMatrix);
        std::memcpy(d.lightPosition, g_gl.lightPosition, sizeof d.lightPosition);
        for (int c = 0; c < 4; c++) {
            d.diffuse[c] = static_cast<float>(static_cast<double>(kMaterialDiffuse[c]) * g_gl.lightDiffuse[c]);
            d.specular[c] = static_cast<float>(static_cast<double>(kMaterialSpecular[c]) * g_gl.lightSpecular[c]);
        }
        d.shininess = kMaterialShininess;
        d.light0 = static_cast<float>(g_gl.light0);
        d.normalize = static_cast<float>(g_gl.normalize);
        d.flat = static_cast<float>(g_gl.shadeFlat);
        d.depthTest = static_cast<float>(g_gl.depthTest);
        for (int i = 0; i < 4; i++) d.viewport[i] = static_cast<float>(g_gl.viewport[i]);
        pageDraw(g_gl.batchKind, g_gl.vertices, g_gl.vertexCount, g_gl.indices, g_gl.indexCount, &d);
    }
    g_gl.vertexCount = g_gl.indexCount = 0;
    g_gl.batchKind = BATCH_NONE;
    g_gl.draw.paletteCount = 0.0f;
    g_gl.currentEntry = -1;
}

// ---- Framebuffer ----------------------------------------------------------

void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (insideBegin() || w < 0 || h < 0) return;
    flushBatch();
    g_gl.viewport[0] = x;
    g_gl.viewport[1] = y;
    g_gl.viewport[2] = w;
    g_gl.viewport[3] = h;
}

// glDrawBuffer: the page draws into the canvas's back buffer, which the
// browser shows when the frame ends; GL_BACK is the only buffer there is.
void glDrawBuffer(GLenum) {}

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    if (insideBegin()) return;
    const float v[4] = {r, g, b, a};
    for (int c = 0; c < 4; c++) g_gl.clearColour[c] = v[c] < 0.0f ? 0.0f : (v[c] > 1.0f ? 1.0f : v[c]);
}

void glClear(GLbitfield mask) {
    if (insideBegin()) return;
    flushBatch();
    pageClear(static_cast<int32_t>(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)), g_gl.clearColour);
}

void glFlush() {
    if (insideBegin()) return;
    flushBatch();
}

void glGetIntegerv(GLenum pname, GLint* params) {
    if (pname == GL_MAX_VIEWPORT_DIMS) pageMaxViewport(params);
}
