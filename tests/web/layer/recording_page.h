// A recording stand-in for what page.js provides to the GL layer: each
// pageDraw is kept as the primitives it draws, resolved through the indices
// and the palette to positions and colour entries, with the draw state it
// was given; clears are kept as given; the largest viewport is what the
// test says the page reports. Anything a draw hands over that page.js could
// not draw (an index past the vertices, a palette index past the palette,
// an unknown kind, an index count that does not fit the kind) is kept as a
// fault of the draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "web/web.h"

struct RecVertex {
    float pos[3];
    float normal[3];
    float rgba[4];
    float lit;
};

struct RecDraw {
    int32_t kind;
    int32_t vertexCount;
    int32_t indexCount;
    DrawState state;
    std::vector<std::vector<RecVertex>> primitives;  // three vertices a triangle, two a segment
};

struct RecClear {
    int32_t mask;
    float colour[4];
};

extern std::vector<RecDraw> g_draws;
extern std::vector<RecClear> g_clears;
extern std::vector<std::string> g_pageFaults;
extern int32_t g_pageMaxViewport[2];

// resetPage: forgets every draw, clear and fault.
void resetPage();
