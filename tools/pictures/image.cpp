// Pictures in memory: cropping, box-filter resizing, pasting and PNG output.
#include "image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// blankImage: every pixel the same colour.
Image blankImage(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Image img;
    img.w = w;
    img.h = h;
    img.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = r;
        img.rgb[i + 1] = g;
        img.rgb[i + 2] = b;
    }
    return img;
}

// cropImage: rows copied from inside src; the rectangle must lie within it.
Image cropImage(const Image& src, int x, int y, int w, int h) {
    Image out = blankImage(w, h, 0, 0, 0);
    for (int row = 0; row < h; row++) {
        const uint8_t* from = &src.rgb[(static_cast<size_t>(y + row) * src.w + x) * 3];
        std::copy(from, from + static_cast<size_t>(w) * 3, &out.rgb[static_cast<size_t>(row) * w * 3]);
    }
    return out;
}

namespace {

// One output sample along an axis: the source cells it covers and how much
// of each, the weights summing to one.
struct Tap {
    int first;
    std::vector<double> weight;
};

// The taps that shrink or stretch n source cells onto m output cells.
std::vector<Tap> boxTaps(int n, int m) {
    std::vector<Tap> taps(static_cast<size_t>(m));
    const double scale = static_cast<double>(n) / m;
    for (int j = 0; j < m; j++) {
        const double lo = j * scale;
        const double hi = (j + 1) * scale;
        Tap& t = taps[static_cast<size_t>(j)];
        t.first = static_cast<int>(std::floor(lo));
        const int last = std::min(n - 1, static_cast<int>(std::ceil(hi)) - 1);
        for (int i = t.first; i <= last; i++) {
            const double cover = std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i));
            t.weight.push_back(cover / scale);
        }
    }
    return taps;
}

}  // namespace

// resizeImage: rows first, then columns, in double precision; each result is
// rounded to the nearest level once, at the end.
Image resizeImage(const Image& src, int w, int h) {
    const std::vector<Tap> across = boxTaps(src.w, w);
    const std::vector<Tap> down = boxTaps(src.h, h);
    std::vector<double> rows(static_cast<size_t>(w) * src.h * 3, 0.0);
    for (int y = 0; y < src.h; y++) {
        for (int x = 0; x < w; x++) {
            const Tap& t = across[static_cast<size_t>(x)];
            for (int c = 0; c < 3; c++) {
                double sum = 0.0;
                for (size_t k = 0; k < t.weight.size(); k++)
                    sum += t.weight[k] * src.rgb[(static_cast<size_t>(y) * src.w + t.first + k) * 3 + c];
                rows[(static_cast<size_t>(y) * w + x) * 3 + c] = sum;
            }
        }
    }
    Image out = blankImage(w, h, 0, 0, 0);
    for (int y = 0; y < h; y++) {
        const Tap& t = down[static_cast<size_t>(y)];
        for (int x = 0; x < w; x++) {
            for (int c = 0; c < 3; c++) {
                double sum = 0.0;
                for (size_t k = 0; k < t.weight.size(); k++)
                    sum += t.weight[k] * rows[((t.first + k) * static_cast<size_t>(w) + x) * 3 + c];
                const long level = std::lround(sum);
                out.rgb[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp<long>(level, 0, 255));
            }
        }
    }
    return out;
}

// pasteImage: the part of src that falls inside dst.
void pasteImage(Image& dst, const Image& src, int x, int y) {
    for (int row = 0; row < src.h; row++) {
        const int ty = y + row;
        if (ty < 0 || ty >= dst.h) continue;
        for (int col = 0; col < src.w; col++) {
            const int tx = x + col;
            if (tx < 0 || tx >= dst.w) continue;
            for (int c = 0; c < 3; c++)
                dst.rgb[(static_cast<size_t>(ty) * dst.w + tx) * 3 + c] =
                    src.rgb[(static_cast<size_t>(row) * src.w + col) * 3 + c];
        }
    }
}

// writePng: no time, text or gamma chunks, fixed compression settings.
bool writePng(const std::string& path, const Image& img) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.w), static_cast<png_uint_32>(img.h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.h; y++)
        png_write_row(png, &img.rgb[static_cast<size_t>(y) * img.w * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
