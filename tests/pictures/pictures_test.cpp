// The picture program under a real X server: run twice it must write the
// same files to the byte, and the files must look like the program: pastel
// sheets on black whose colours follow the lighting the program sets up,
// black outlines at full count, the parallel cloud in hold and sweep, a
// contact sheet of the five phase frames with their names, a looping
// time-lapse preview of one cycle, and icons that show one picture at every
// size.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"

namespace fs = std::filesystem;

namespace {

// A small window keeps the four runs short; the frames keep their pixels.
constexpr int W = 320;
constexpr int H = 240;

const char* const kFrames[] = {
    "first-frame.png",   "phase-1-fall.png",  "phase-2-align.png",
    "phase-3-hold.png",  "phase-4-sweep.png", "phase-5-cross-fade.png",
};
const char* const kPhaseFrames[] = {
    "phase-1-fall.png", "phase-2-align.png", "phase-3-hold.png", "phase-4-sweep.png", "phase-5-cross-fade.png",
};
const char* const kPictureFiles[] = {
    "first-frame.png",   "phase-1-fall.png",       "phase-2-align.png", "phase-3-hold.png",
    "phase-4-sweep.png", "phase-5-cross-fade.png", "contact-sheet.png", "preview.webp",
};
const int kIconSizes[] = {48, 64, 128, 256};

struct Picture {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
    bool black(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
};

// Any PNG as 8-bit RGB; an empty picture if it cannot be read.
Picture readPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return Picture{};
    image.format = PNG_FORMAT_RGB;
    Picture pic;
    pic.w = static_cast<int>(image.width);
    pic.h = static_cast<int>(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return Picture{};
    }
    return pic;
}

// A whole file as bytes; empty if it cannot be read.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mean of the source pixels under each output pixel, weighted by the
// area they share with it, formed pixel by pixel in two dimensions.
Picture areaMean(const Picture& src, int w, int h) {
    Picture out;
    out.w = w;
    out.h = h;
    out.rgb.resize(static_cast<size_t>(w) * h * 3);
    const double sx = static_cast<double>(src.w) / w;
    const double sy = static_cast<double>(src.h) / h;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            double sum[3] = {0, 0, 0};
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            for (int j = static_cast<int>(y0); j < src.h && j < y1; j++) {
                const double wy = std::min(y1, j + 1.0) - std::max(y0, static_cast<double>(j));
                for (int i = static_cast<int>(x0); i < src.w && i < x1; i++) {
                    const double wx = std::min(x1, i + 1.0) - std::max(x0, static_cast<double>(i));
                    for (int c = 0; c < 3; c++) sum[c] += wx * wy * src.at(i, j)[c];
                }
            }
            for (int c = 0; c < 3; c++)
                out.rgb[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(sum[c] / (sx * sy)));
        }
    }
    return out;
}

// Mean absolute difference of two equal-sized pictures, in levels per channel.
double meanAbsDiff(const Picture& a, const Picture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i++) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

// The colour a lit sheet can have. With the default material and light
// model, each channel is 0.2 * 0.2 (scene ambient) + 0.2 * g (the group's
// ambient, g = 0.8 or 1) + 0.8 * N.L (diffuse), clamped to 1: at least
// 0.2, that is 51 in 8 bits, and the channels of a group at 1 lie 0.04 (10.2
// levels, so 10 or 11) above those at 0.8. So a pixel's channels take at most
// two values, equal or 10..11 apart, unless the upper one is clamped at 255.
bool isSheetColour(const uint8_t* p) {
    const int lo = std::min({p[0], p[1], p[2]});
    const int hi = std::max({p[0], p[1], p[2]});
    const int mid = p[0] + p[1] + p[2] - lo - hi;
    if (lo < 51 || (mid != lo && mid != hi)) return false;
    const int spread = hi - lo;
    return spread == 0 || spread == 10 || spread == 11 || (hi == 255 && spread < 11);
}

struct Census {
    long lit = 0;
    long black = 0;
    long foreign = 0;  // neither black nor a sheet colour
    long thin = 0;     // black pixels with lit neighbours on both sides, across or down
    long direct = 0;   // neighbouring lit pixels of different colours
    std::vector<int> shade;  // lowest channel of every lit pixel, sorted
    int shadeAt(double f) const { return shade[static_cast<size_t>(f * (shade.size() - 1))]; }
};

// Counts the pixels of a frame by kind, and its sheet-to-sheet boundaries.
Census census(const Picture& pic) {
    Census c;
    for (int y = 0; y < pic.h; y++) {
        for (int x = 0; x < pic.w; x++) {
            const uint8_t* p = pic.at(x, y);
            if (pic.black(x, y)) {
                c.black++;
                if (x > 0 && x + 1 < pic.w && !pic.black(x - 1, y) && !pic.black(x + 1, y)) c.thin++;
                if (y > 0 && y + 1 < pic.h && !pic.black(x, y - 1) && !pic.black(x, y + 1)) c.thin++;
                continue;
            }
            c.lit++;
            if (!isSheetColour(p)) c.foreign++;
            c.shade.push_back(std::min({p[0], p[1], p[2]}));
            if (x > 0 && !pic.black(x - 1, y) && !std::equal(p, p + 3, pic.at(x - 1, y))) c.direct++;
            if (y > 0 && !pic.black(x, y - 1) && !std::equal(p, p + 3, pic.at(x, y - 1))) c.direct++;
        }
    }
    std::sort(c.shade.begin(), c.shade.end());
    return c;
}

// The four runs: pictures and icons, each twice, into folders of their own.
struct Runs {
    fs::path root;
    fs::path pictures[2];
    fs::path icons[2];
    int status[4] = {-1, -1, -1, -1};
    std::string log[4];
};
Runs g_runs;

// Runs the picture program with args into folder, under an X server of its
// own (it reads back its window, which another run's window must not cover);
// its output goes to log.
int runProgram(const std::string& args, const fs::path& folder, std::string& log) {
    const fs::path logFile = folder.string() + ".log";
    std::string command = std::string(VARNET_WITH_XVFB) + " ";
    for (const std::string& word : child::ownProgram(VARNET_PICTURES)) command += word + " ";
    command += args + " " + folder.string() + " >" + logFile.string() + " 2>&1";
    const int raw = std::system(command.c_str());
    log = readFile(logFile);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class PictureRuns : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/varnet-pictures-XXXXXX";
        g_runs.root = mkdtemp(pattern);
        const std::string size = "--geometry " + std::to_string(W) + "x" + std::to_string(H);
        // The four runs go side by side, each into its own folder and log and
        // under its own X server: the program's output depends on its scripted
        // clock alone, so two runs at once must still write the same bytes.
        std::thread runs[4];
        for (int k = 0; k < 2; k++) {
            g_runs.pictures[k] = g_runs.root / ("pictures-" + std::to_string(k));
            g_runs.icons[k] = g_runs.root / ("icons-" + std::to_string(k));
            runs[k] = std::thread([k, size] { g_runs.status[k] = runProgram(size, g_runs.pictures[k], g_runs.log[k]); });
            runs[2 + k] = std::thread(
                [k, size] { g_runs.status[2 + k] = runProgram("--icons " + size, g_runs.icons[k], g_runs.log[2 + k]); });
        }
        for (std::thread& run : runs) run.join();
    }
    void TearDown() override { fs::remove_all(g_runs.root); }
};
[[maybe_unused]] ::testing::Environment* const kRuns = ::testing::AddGlobalTestEnvironment(new PictureRuns);

// A file of the first pictures run.
fs::path picture(const char* name) { return g_runs.pictures[0] / name; }

TEST(Pictures, EveryRunSucceeds) {
    for (int k = 0; k < 4; k++) EXPECT_EQ(g_runs.status[k], 0) << "run " << k << " said:\n" << g_runs.log[k];
}

TEST(Pictures, TwoRunsWriteTheSameBytes) {
    struct Case {
        const fs::path* folders;
        std::string name;
    };
    std::vector<Case> cases;
    for (const char* name : kPictureFiles) cases.push_back({g_runs.pictures, name});
    for (int size : kIconSizes) cases.push_back({g_runs.icons, "icon-" + std::to_string(size) + ".png"});
    for (const Case& c : cases) {
        const std::string a = readFile(c.folders[0] / c.name);
        const std::string b = readFile(c.folders[1] / c.name);
        EXPECT_FALSE(a.empty()) << c.name << " is missing or empty";
        EXPECT_TRUE(a == b) << c.name << " differs between two runs (" << a.size() << " and " << b.size()
                            << " bytes)";
    }
}

TEST(Pictures, FramesAreSheetColoursOnBlack) {
    for (const char* name : kFrames) {
        const Picture pic = readPng(picture(name));
        ASSERT_EQ(pic.w, W) << name;
        ASSERT_EQ(pic.h, H) << name;
        const Census c = census(pic);
        const long all = static_cast<long>(W) * H;
        EXPECT_EQ(c.foreign, 0) << name << ": pixels that no lit sheet can have";
        // Something is drawn, and the background shows around it.
        EXPECT_GE(c.lit, all / 500) << name;
        EXPECT_GE(c.black, all / 10) << name;
    }
}

TEST(Pictures, PhaseFramesShowTheBlackOutlines) {
    // Where one sheet lies in front of another, the front one's outline runs
    // between them, so at full count most boundaries between two sheets are a
    // black line one pixel wide; without outlines they would touch directly.
    // (Across runs from other start seconds the lines outnumber the touching
    // places two to one or more; drawn without outlines, the same frames have
    // five times fewer lines than touching places.)
    for (const char* name : kPhaseFrames) {
        const Census c = census(readPng(picture(name)));
        EXPECT_GE(c.thin + c.direct, 20) << name << ": too few sheets overlap to judge";
        EXPECT_GT(c.thin, c.direct) << name << ": " << c.thin << " one-pixel black lines between sheets, "
                                    << c.direct << " places where two sheets touch";
    }
}

TEST(Pictures, HoldAndSweepShowOneParallelCloud) {
    // Upright sheets at one heading share one normal, so their brightness
    // varies only with the direction to the light; falling, turning and
    // blending sheets point every way and spread wider. (Across runs from
    // other start seconds the parallel cloud spans at most 43 levels, the
    // others at least 84.)
    auto range = [](const char* name) {
        const Census c = census(readPng(picture(name)));
        return c.shade.empty() ? 0 : c.shadeAt(0.95) - c.shadeAt(0.05);
    };
    const int fall = range("phase-1-fall.png");
    const int align = range("phase-2-align.png");
    const int fade = range("phase-5-cross-fade.png");
    const int spread = std::min({fall, align, fade});
    for (const char* name : {"phase-3-hold.png", "phase-4-sweep.png"}) {
        const int parallel = range(name);
        EXPECT_GT(parallel, 0) << name;
        EXPECT_LT(parallel, spread) << name << " spans " << parallel << " levels; fall " << fall
                                        << ", align " << align << ", cross-fade " << fade;
    }
}

TEST(Pictures, ContactSheetHoldsTheFivePhaseFramesNamed) {
    const Picture sheet = readPng(picture("contact-sheet.png"));
    const int tw = W / 2, th = H / 2;
    // Five half-size frames in a row on one background, each over its label.
    const uint8_t* bg = sheet.at(0, 0);
    const int margin = [&] {
        for (int y = 0; y < sheet.h; y++)
            for (int x = 0; x < sheet.w; x++)
                if (!std::equal(bg, bg + 3, sheet.at(x, y))) return y;
        return sheet.h;
    }();
    ASSERT_GT(margin, 0);
    ASSERT_EQ(sheet.w, margin + 5 * (tw + margin));
    const int labelH = sheet.h - margin - th;
    ASSERT_GE(labelH, 16) << "no room for the names";

    std::vector<std::vector<uint8_t>> labels;
    for (int i = 0; i < 5; i++) {
        const int x0 = margin + i * (tw + margin);
        const Picture frame = readPng(picture(kPhaseFrames[i]));
        const Picture half = areaMean(frame, tw, th);
        int wrong = 0;
        for (int y = 0; y < th; y++)
            for (int x = 0; x < tw; x++)
                if (!std::equal(half.at(x, y), half.at(x, y) + 3, sheet.at(x0 + x, margin + y))) wrong++;
        EXPECT_EQ(wrong, 0) << kPhaseFrames[i] << " is not the frame shown at place " << i;

        // The name: bright ink on the background, centred under the frame.
        std::vector<uint8_t> label;
        int left = tw, right = -1, ink = 0;
        for (int y = 0; y < labelH; y++) {
            for (int x = 0; x < tw; x++) {
                const uint8_t* p = sheet.at(x0 + x, margin + th + y);
                label.push_back(p[0]);
                if (p[0] > bg[0] + 100) {
                    ink++;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_GE(ink, 20) << "no name under " << kPhaseFrames[i];
        EXPECT_NEAR((left + right) / 2.0, tw / 2.0, 4.0) << "name under " << kPhaseFrames[i];
        labels.push_back(label);
    }
    for (int i = 0; i < 5; i++)
        for (int j = i + 1; j < 5; j++) EXPECT_TRUE(labels[i] != labels[j]) << "same name at places " << i << " and " << j;
}

#ifdef VARNET_EMULATED
// Built for another processor and run under its emulator, the picture program
// draws what this machine's build draws: at the size of the pictures in docs/
// its contact sheet, which holds one frame of each phase, equals the committed
// one pixel for pixel (that one is drawn by the amd64 build with Mesa's
// llvmpipe, the same on Debian 12 and 13).
TEST(Pictures, TheContactSheetIsTheOneDrawnOnAmd64) {
    const fs::path folder = g_runs.root / "default-size";
    std::string log;
    ASSERT_EQ(runProgram("", folder, log), 0) << log;
    const Picture drawn = readPng(folder / "contact-sheet.png");
    const Picture committed = readPng(VARNET_CONTACT_SHEET);
    ASSERT_GT(committed.w, 0) << "cannot read " << VARNET_CONTACT_SHEET;
    ASSERT_EQ(drawn.w, committed.w);
    ASSERT_EQ(drawn.h, committed.h);
    int differ = 0;
    for (int y = 0; y < drawn.h; y++) {
        for (int x = 0; x < drawn.w; x++) {
            differ += std::equal(drawn.at(x, y), drawn.at(x, y) + 3, committed.at(x, y)) ? 0 : 1;
        }
    }
    EXPECT_EQ(differ, 0) << differ << " of " << drawn.w * drawn.h << " pixels differ from " << VARNET_CONTACT_SHEET;
}
#endif

TEST(Pictures, PreviewIsALoopingTimeLapseOfOneCycle) {
    const std::string bytes = readFile(picture("preview.webp"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_LE(bytes.size(), 4u * 1024 * 1024);

    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(dec, nullptr) << "not an animated WebP";
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(dec, &info));
    EXPECT_EQ(info.canvas_width, static_cast<uint32_t>(W / 2));
    EXPECT_EQ(info.canvas_height, static_cast<uint32_t>(H / 2));
    EXPECT_EQ(info.loop_count, 0u) << "the preview must loop forever";

    // The first cycle on the program's scale lasts from 9000 + 768 + 1000 +
    // 9000 + 9000 ms to 13095 + 895 + 1000 + 13095 + 13095 ms (a few frames
    // more, as each end is noticed one frame late), and a little of the next
    // fall follows. A time-lapse of it has fewer frames than the run had, at
    // 10 ms each, but still at least two for each second of the cycle.
    const double cycleMin = 9000 + 768 + 1000 + 9000 + 9000;
    const double cycleMax = 13095 + 895 + 1000 + 13095 + 13095 + 5000;
    EXPECT_GE(info.frame_count, cycleMin / 500) << info.frame_count << " frames";
    EXPECT_LE(info.frame_count, cycleMax / 10 / 2) << info.frame_count << " frames";

    // The program's frames at the preview's size: each must be one of the
    // preview's frames, up to what the lossy encoding changes (a mean of a
    // few levels; frames 10 to 50 ms apart differ by 6 to 36).
    std::vector<Picture> shown;
    for (const char* name : kFrames) shown.push_back(areaMean(readPng(picture(name)), W / 2, H / 2));
    std::vector<double> nearest(shown.size(), 1e9);
    int previous = 0, step = -1, n = 0, changed = 0;
    Picture last;
    bool evenSteps = true;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(dec, &rgba, &timestamp));
        Picture frame;
        frame.w = W / 2;
        frame.h = H / 2;
        for (int i = 0; i < frame.w * frame.h; i++) frame.rgb.insert(frame.rgb.end(), rgba + 4 * i, rgba + 4 * i + 3);
        for (size_t k = 0; k < shown.size(); k++) nearest[k] = std::min(nearest[k], meanAbsDiff(frame, shown[k]));
        if (n == 0) {
            EXPECT_LE(meanAbsDiff(frame, shown[0]), 4.0) << "the preview does not open on the first frame";
        } else {
            if (step < 0) step = timestamp - previous;
            evenSteps = evenSteps && timestamp - previous == step;
            if (meanAbsDiff(frame, last) > 0.5) changed++;
        }
        previous = timestamp;
        last = frame;
        n++;
    }
    WebPAnimDecoderDelete(dec);
    EXPECT_EQ(n, static_cast<int>(info.frame_count));
    for (size_t k = 0; k < shown.size(); k++)
        EXPECT_LE(nearest[k], 5.0) << kFrames[k] << " is not in the preview";
    EXPECT_TRUE(evenSteps) << "frames are not evenly timed";
    EXPECT_GT(step, 0);
    // Shown in less time than the shortest cycle takes to run.
    EXPECT_LT(static_cast<double>(n) * step, cycleMin) << n << " frames of " << step << " ms";
    EXPECT_GE(changed, n * 9 / 10) << "the preview stands still";
}

TEST(Pictures, IconsShowOnePictureOfSheetsOnBlack) {
    const Picture big = readPng(g_runs.icons[0] / "icon-256.png");
    ASSERT_EQ(big.w, 256);
    const Picture bigSmall = areaMean(big, 16, 16);
    for (int size : kIconSizes) {
        const std::string name = "icon-" + std::to_string(size) + ".png";
        const Picture icon = readPng(g_runs.icons[0] / name);
        ASSERT_EQ(icon.w, size) << name;
        ASSERT_EQ(icon.h, size) << name;
        long dark = 0, bright = 0;
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                const uint8_t* p = icon.at(x, y);
                const int lo = std::min({p[0], p[1], p[2]});
                if (std::max({p[0], p[1], p[2]}) < 32) dark++;
                if (lo >= 120) bright++;
            }
        }
        const long all = static_cast<long>(size) * size;
        EXPECT_GE(dark, all / 10) << name << ": too little black";
        EXPECT_GE(bright, all / 5) << name << ": too few lit sheets";
        EXPECT_LE(meanAbsDiff(areaMean(icon, 16, 16), bigSmall), 4.0) << name << " is not the 256 icon's picture";
    }
}

}  // namespace
