// Frame renderer: draws the active sheets of the live pool as lit, flat-shaded
// quads in eight colour batches, with an optional black outline pass.
#pragma once

// RGBA ambient colour of each colour group (sheet index mod 8).
extern const float kGroupColours[8][4];
// Point light in eye coordinates, and its spot direction (no visible effect
// since the cut-off stays at 180 degrees).
extern const float kLightPosition[4];
extern const float kSpotDirection[4];

// The display callback: samples the clock, then draws and shows one frame.
void onDisplay();
