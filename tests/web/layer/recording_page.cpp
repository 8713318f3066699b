// The recording page: see recording_page.h.
#include "recording_page.h"

#include <cmath>
#include <cstring>

// Keeps what the GL layer sends to the page in global lists that tests read afterwards. A draw is
// checked first, then its indices and palette are resolved into plain vertices, and it is appended
// whether or not it had faults. Since the lists only grow, a test calls resetPage before it counts
// anything.
std::vector<RecDraw> g_draws;
std::vector<RecClear> g_clears;
std::vector<std::string> g_pageFaults;
int32_t g_pageMaxViewport[2] = {0, 0};

// The largest viewport is left as it was set, so it carries over from one test to the next.
void resetPage() {
    g_draws.clear();
    g_clears.clear();
    g_pageFaults.clear();
}

static void fault(size_t draw, const std::string& what) {
    g_pageFaults.push_back("draw " + std::to_string(draw) + ": " + what);
}

extern "C" void pageDraw(int32_t kind, const BatchVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                         int32_t indexCount, const DrawState* state) {
    // The draw's future position in g_draws; it holds for the fault texts because both exits
    // append exactly once.
    const size_t n = g_draws.size();
    RecDraw d;
    d.kind = kind;
    d.vertexCount = vertexCount;
    d.indexCount = indexCount;
    std::memcpy(&d.state, state, sizeof d.state);
    // Zero marks an unknown kind and also guards the remainder below from dividing by zero.
    const int per = kind == BATCH_TRIANGLES ? 3 : (kind == BATCH_LINES ? 2 : 0);
    if (per == 0) fault(n, "unknown kind " + std::to_string(kind));
    if (vertexCount < 0 || vertexCount > BATCH_VERTICES) fault(n, "vertex count " + std::to_string(vertexCount));
    if (indexCount <= 0 || indexCount > BATCH_INDICES || (per != 0 && indexCount % per != 0))
        fault(n, "index count " + std::to_string(indexCount));
    const float count = state->paletteCount;
    // Written as a negated range so that NaN, which fails every comparison, is a fault too.
    if (!(count >= 0.0f && count <= PALETTE_SIZE && count == std::floor(count)))
        fault(n, "palette count " + std::to_string(count));
    // Faults of earlier draws count as well: until resetPage, later draws are kept without
    // primitives.
    if (per == 0 || !g_pageFaults.empty()) {
        g_draws.push_back(d);
        return;
    }
    // Six triangle indices give p = 0 and 3, so two primitives.
    for (int32_t p = 0; p + per <= indexCount; p += per) {
        std::vector<RecVertex> prim;
        for (int k = 0; k < per; k++) {
            const int32_t i = indices[p + k];
            if (i >= vertexCount) {
                fault(n, "index " + std::to_string(i) + " past " + std::to_string(vertexCount) + " vertices");
                continue;
            }
            const BatchVertex& v = vertices[i];
            // With a count of 3, state 2 passes while 3 and 1.5 are faults.
            if (!(v.state >= 0.0f && v.state < count && v.state == std::floor(v.state))) {
                fault(n, "vertex " + std::to_string(i) + " has palette index " + std::to_string(v.state));
                continue;
            }
            const PaletteEntry& e = state->palette[static_cast<int>(v.state)];
            RecVertex r = {{v.x, v.y, v.z}, {v.nx, v.ny, v.nz}, {e.rgba[0], e.rgba[1], e.rgba[2], e.rgba[3]}, e.lit};
            prim.push_back(r);
        }
        // A primitive with a faulty vertex is still kept, only shorter.
        d.primitives.push_back(prim);
    }
    g_draws.push_back(d);
}

extern "C" void pageClear(int32_t mask, const float* colour) {
    RecClear c = {mask, {colour[0], colour[1], colour[2], colour[3]}};
    g_clears.push_back(c);
}

extern "C" void pageMaxViewport(int32_t* dims) {
    dims[0] = g_pageMaxViewport[0];
    dims[1] = g_pageMaxViewport[1];
}
