// Pictures in memory: 8-bit RGB, top row first, as PNG files want them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> rgb;  // w * h * 3 bytes, row by row from the top
};

// A w by h picture filled with one colour.
Image blankImage(int w, int h, uint8_t r, uint8_t g, uint8_t b);
// The w by h rectangle whose top left corner is at (x, y).
Image cropImage(const Image& src, int x, int y, int w, int h);
// src resampled to w by h, each output pixel the area-weighted mean of the
// source pixels it covers (a box filter that handles any ratio).
Image resizeImage(const Image& src, int w, int h);
// Copies src into dst with its top left corner at (x, y), clipped to dst.
void pasteImage(Image& dst, const Image& src, int x, int y);
// Writes an 8-bit RGB PNG; the file holds nothing but the pixels, so equal
// pictures give equal files. False if the file cannot be written.
bool writePng(const std::string& path, const Image& img);
