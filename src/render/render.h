// Frame renderer: draws the active sheets of the live pool as lit, flat-shaded
// quads in eight colour batches, with an optional black outline pass.
#pragma once

// RGBA ambient colour of each colour group (sheet index mod 8).
extern const float kGroupColours[8][4];
// Point light in eye coordinates, and its spot direction (no visible effect
// since the cut-off stays at 180 degrees).
extern const float kLightPosition[4];
extern const float kSpotDirection[4];

#include <cstdint>

#include "app/app.h"

// Samples the clock, then draws one frame into the back buffer. It calls GL
// alone, so that a front of the project's own with no toolkit draws with it.
void drawFrame();
// The frame as drawFrame draws it, without the clock sample: into the
// viewport at g_viewX, g_viewY (GL's, from the window's bottom left) of
// g_winW by g_winH, with the extents setExtents gave.
void drawView();
extern int32_t g_viewX;
extern int32_t g_viewY;
// One frame drawn whole into each view of a window of winW by winH (the
// views as layViews gives them): the clock sampled once, every view drawn
// from the same state. A single view of the whole window is drawFrame's
// frame, call for call. With clearAll the whole window is cleared first,
// the parts that no view covers included.
void drawViews(const Rect* views, int32_t count, int32_t winW, int32_t winH, int32_t clearAll);
// The display callback: draws one frame and swaps it onto the screen.
void onDisplay();
