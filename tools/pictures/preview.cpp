// The animated preview with libwebp's animation encoder: lossy frames, one
// thread, so that the same frames always give the same file.
#include "preview.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>

struct PreviewEncoder {
    WebPAnimEncoder* anim = nullptr;
    WebPConfig config{};
    int w = 0;
    int h = 0;
    int frameMs = 0;
    int frames = 0;
    bool failed = false;
};

// Lossy at a quality that keeps flat pastel faces and thin outlines readable
// while the whole cycle stays far below 4 MB.
static constexpr float PREVIEW_QUALITY = 55.0f;
static constexpr int PREVIEW_METHOD = 4;

// openPreview: the animation loops forever on a black background; every
// frame may become a key frame when that is smaller.
PreviewEncoder* openPreview(int w, int h, int frameMs) {
    auto* enc = new PreviewEncoder;
    enc->w = w;
    enc->h = h;
    enc->frameMs = frameMs;
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&enc->config)) {
        delete enc;
        return nullptr;
    }
    options.anim_params.loop_count = 0;
    options.anim_params.bgcolor = 0xFF000000u;
    options.minimize_size = 0;
    options.allow_mixed = 0;
    enc->config.lossless = 0;
    enc->config.quality = PREVIEW_QUALITY;
    enc->config.method = PREVIEW_METHOD;
    enc->config.thread_level = 0;
    enc->anim = WebPAnimEncoderNew(w, h, &options);
    if (enc->anim == nullptr || !WebPValidateConfig(&enc->config)) {
        if (enc->anim != nullptr) WebPAnimEncoderDelete(enc->anim);
        delete enc;
        return nullptr;
    }
    return enc;
}

// addPreviewFrame: frame n starts at n * frameMs.
bool addPreviewFrame(PreviewEncoder* enc, const Image& frame) {
    if (enc->failed || frame.w != enc->w || frame.h != enc->h) return false;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return false;
    picture.use_argb = 1;
    picture.width = frame.w;
    picture.height = frame.h;
    bool ok = WebPPictureImportRGB(&picture, frame.rgb.data(), frame.w * 3) != 0 &&
              WebPAnimEncoderAdd(enc->anim, &picture, enc->frames * enc->frameMs, &enc->config) != 0;
    WebPPictureFree(&picture);
    if (!ok) enc->failed = true;
    enc->frames++;
    return ok;
}

// closePreview: the closing timestamp gives the last frame its full time.
long closePreview(PreviewEncoder* enc, const std::string& path) {
    long size = -1;
    WebPData data;
    WebPDataInit(&data);
    if (!enc->failed && WebPAnimEncoderAdd(enc->anim, nullptr, enc->frames * enc->frameMs, nullptr) != 0 &&
        WebPAnimEncoderAssemble(enc->anim, &data) != 0) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file != nullptr) {
            const bool written = std::fwrite(data.bytes, 1, data.size, file) == data.size;
            if (std::fclose(file) == 0 && written) size = static_cast<long>(data.size);
        }
    }
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc->anim);
    delete enc;
    return size;
}
