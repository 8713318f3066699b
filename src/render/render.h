// Frame renderer: draws the active sheets of the live pool as lit, flat-shaded
// quads in eight colour batches, with an optional black outline pass.
#pragma once

// RGBA ambient colour of each colour group (sheet index mod 8).
extern const float kGroupColours[8][4];
// Point light in eye coordinates, and its spot direction (no visible effect
// since the cut-off stays at 180 degrees).
extern const float kLightPosition[4];
extern const float kSpotDirection[4];

// Samples the clock, then draws one frame into the back buffer. It calls GL
// alone, so that a front of the project's own with no toolkit draws with it.
void drawFrame();
// The display callback: draws one frame and swaps it onto the screen.
void onDisplay();
