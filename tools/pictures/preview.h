// The animated preview: frames gathered one by one into a looping WebP.
#pragma once

#include <string>

#include "image.h"

struct PreviewEncoder;

// An encoder for frames of w by h pixels, each shown for frameMs.
PreviewEncoder* openPreview(int w, int h, int frameMs);
// Adds the next frame; false if the encoder refused it.
bool addPreviewFrame(PreviewEncoder* enc, const Image& frame);
// Assembles the animation, loops it forever, writes it to path and frees the
// encoder. Returns the file's size in bytes, or -1 on failure.
long closePreview(PreviewEncoder* enc, const std::string& path);
