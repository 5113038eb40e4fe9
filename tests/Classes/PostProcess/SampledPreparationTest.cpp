// Previews and thumbnails whose preparation computes only the pixels they read, against the
// whole-picture preparation they stand for.
#include "Foundation/Random.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/EdgeBlurSampled.h"
#include "PostProcess/Additional/Halftone.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/SampledGrid.h"
#include "Classes/PostProcess/PostProcesses/BuiltBundle.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Hard edges (discs and bars), smooth light and grain, a transparent corner: edge maps, blurs
// and dot screens all have something to find, and odd sizes leave a last column and row that
// are not on the preview's grid.
ImagePtr scene(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    // A fixed seed makes the grain the same on each call, so a failing comparison can be repeated
    // with the same picture.
    uint32_t seed = 11;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The top three bits give 0 to 7, so the grain runs from -4 to 3.
            const int grain = int(seed >> 29) - 4;
            const double dx = x - w * 0.4, dy = y - h * 0.55;
            // The disc's radius is sqrt(0.08) of the height, about 0.28 h; at h = 911 that is
            // roughly 258 pixels.
            const bool disc = dx * dx + dy * dy < double(h) * h * 0.08;
            // Bars are 37 pixels wide and come every 111: columns 0 to 36, then 111 to 147, and so
            // on.
            const bool bar = (x / 37) % 3 == 0;
            const double light = 0.5 + 0.4 * std::sin(x * 0.013 + y * 0.021);
            const uint8_t a = x < w / 10 && y > h - h / 10 ? 0 : 255;
            // Scaling by alpha and clamping to it after the grain is added keeps each colour byte
            // at or below its alpha, as premultiplied pixels require. A v of 0.9 at alpha 255
            // gives 229 plus grain, 225 to 232; in the transparent corner the result is 0 whatever
            // the grain.
            auto ch = [&](double v) { return uint8_t(std::clamp(int(v * a) + grain, 0, int(a))); };
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = a;
            p[1] = ch(disc ? 0.9 : light);
            p[2] = ch(bar ? 0.15 : double(y) / h);
            p[3] = ch(disc ? 0.2 : 1.0 - light * 0.6);
        }
    return Image::fromPixels(std::move(px), w, h);
}

// Renders once with the grid-only preparation switched on or off; `mode` indexes full size,
// preview, thumbnail. The switch is global, so it is turned back on before returning. A render
// without an image gives an empty vector, which the caller must rule out before comparing, since
// two empty results would match.
std::vector<uint8_t> renderSampled(PostProcess& e, const ImagePtr& source, int mode, bool sampledPreparation)
{
    sampled::s_enabled = sampledPreparation;
    // Both preparations must start from the same random draws, or their bytes could differ for
    // reasons unrelated to the sampling.
    lvrand::reseed();
    const RunMode modes[3] = {RunMode::FullSize, RunMode::Preview, RunMode::Thumbnail};
    ImagePtr out = e.render(e.makeRun(source, modes[mode])).image;
    sampled::s_enabled = true;
    return out ? out->pixels() : std::vector<uint8_t>{};
}

// One screen angle in radians for each colour byte after alpha: 15, 75 and 0 degrees.
const float kAngles[3] = {0.2617994f, 1.3089969f, 0.0f};
const float kByte = 1.0f / 255.0f;

// The dot screen as it was first written: every position of the rotated grids tested, the three
// screens one after the other.
void referenceHalftone(const uint8_t* src, uint8_t* dst, int width, int height, float size)
{
    // Works in three stages: paint the colour bytes white, then for each channel walk a rotated
    // grid, average the source under each cell, and multiply a round dot into the output. Empty
    // pictures and null buffers leave the output untouched.
    if (!src || !dst || width <= 0 || height <= 0) return;
    // Sizes under 1 are raised to 1, so 0.3 must draw the same screen as 1.0.
    const float s = size < 1.0f ? 1.0f : size;
    // Dot centres lie 1.5 s apart while a dot can reach a radius of s, so dark dots overlap their
    // neighbours and pale ones stay separate.
    const float cell = 2.0f * s, step = 0.75f * cell, half = s;
    // The diagonal bounds the distance of any pixel from the origin, so a grid from -D to D covers
    // the picture at each angle. The squares are summed in 64 bits to avoid integer overflow.
    const float D = std::sqrt(float(int64_t(width) * width + int64_t(height) * height));
    const size_t bypr = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + y * bypr;
        // White is the neutral start for the multiplying below. Byte 0, the alpha, is left as the
        // caller had it.
        for (int x = 0; x < width; ++x) d[x * 4 + 1] = d[x * 4 + 2] = d[x * 4 + 3] = 255;
    }
    for (int c = 0; c < 3; ++c) {
        const float ca = std::cos(kAngles[c]), sa = std::sin(kAngles[c]);
        const int ch = c + 1;
        for (float v = -D; v < D; v += step) {
            for (float u = -D; u < D; u += step) {
                const int px = int(u * ca - v * sa), py = int(u * sa + v * ca);
                // Centres up to s outside the picture are kept, because their dots can still reach
                // over the edge.
                if (px < -s || px >= width + s || py >= height + s || py < -s) continue;
                int sum = 0, count = 0;
                for (int j = 0; j < cell; ++j) {
                    // The cast truncates toward zero, so a position between -1 and 0 lands on row
                    // 0 rather than being skipped. With s = 1.5 and py = 1, j = 0 gives -0.5 and j
                    // = 1 gives 0.5: row 0 enters the mean twice.
                    const int row = int(float(py) + float(j) - half);
                    if (row < 0 || row >= height) continue;
                    for (int i = 0; i < cell; ++i) {
                        const int col = int(float(px) + float(i) - half);
                        if (col < 0 || col >= width) continue;
                        sum += src[row * bypr + size_t(col) * 4 + ch];
                        ++count;
                    }
                }
                // A cell wholly off the picture has no samples; skipping it avoids a division by
                // zero.
                if (count == 0) continue;
                const int m = sum / count;
                // The dot's radius as a fraction of s: 1 for a black cell, 0.5 for a white one. A
                // mean of 100 gives 205/255, about 0.80, so at s = 40 the dot reaches about 32
                // pixels.
                const float L = (255.0f - float(m) / 2.0f) / 255.0f;
                for (int j = 0; j < cell; ++j) {
                    const float rowf = float(py) + float(j) - half;
                    const int row = int(rowf);
                    if (row < 0 || row >= height) continue;
                    for (int i = 0; i < cell; ++i) {
                        const float colf = float(px) + float(i) - half;
                        const int col = int(colf);
                        if (col < 0 || col >= width) continue;
                        const float dx = float(px) - colf, dy = float(py) - rowf;
                        const float d = std::sqrt(dx * dx + dy * dy) / s;
                        if (!(L >= d)) continue;
                        // Depth inside the dot's rim, in pixels. The factor falls from 1 at the
                        // rim through 0.5 one pixel in to 0 at two pixels, which softens the edge.
                        const float e = (L - d) * s;
                        const float f = e <= 2.0f ? 1.0f - e / 2.0f : 0.0f;
                        // Multiplying into what is already there lets overlapping dots darken each
                        // other. Each product is stored back as a byte, so the order in which dots
                        // are drawn can affect the rounding.
                        uint8_t* p = dst + row * bypr + size_t(col) * 4 + ch;
                        *p = halftone_stored(float(*p) * kByte * f);
                    }
                }
            }
        }
    }
}

} // namespace

TEST(SampledPreparation, PreviewsAndThumbnailsGiveTheBytesOfTheWholePicturePreparation)
{
    useBuiltBundle();
    const std::vector<QString> names = {"Horizontal Blur", "Vertical Blur", "Neon Light", "Glowing Edges", "Glow Vivid Color",
                                       "Glow Grayscale", "Sepia Glow", "Yellow Glow"};
    const ImagePtr landscape = scene(1203, 911), portrait = scene(611, 1003);
    // The preview quality is global; it is saved here and put back after the loop so that other
    // tests see the value they expect.
    const int quality = PostProcess::g_preview_quality;
    int checked = 0;
    for (const CatalogueRow& row : catalogueRows()) {
        std::unique_ptr<PostProcess> e = row.make(row.position);
        if (std::find(names.begin(), names.end(), e->get_name()) == names.end()) continue;
        ++checked;
        // Low, Normal and High previews step 2, 2 and 1 on the landscape picture; thumbnails 3.
        for (const int q : {0, 2}) {
            PostProcess::g_preview_quality = q;
            for (const ImagePtr* picture : {&landscape, &portrait})
                for (const int mode : {1, 2}) {
                    const std::vector<uint8_t> whole = renderSampled(*e, *picture, mode, false);
                    const std::vector<uint8_t> grid = renderSampled(*e, *picture, mode, true);
                    ASSERT_FALSE(whole.empty());
                    EXPECT_TRUE(whole == grid) << qPrintable(e->get_name()) << " quality " << q << " mode " << mode
                                               << " picture " << (*picture)->pixelWidth();
                }
        }
    }
    PostProcess::g_preview_quality = quality;
    // Guards against a listed entry being missing from the catalogue, which the loop would
    // otherwise pass over silently.
    EXPECT_EQ(checked, int(names.size()));
}

// The grid's edge map with and without vector code, against the whole map, where windows are
// narrower and wider than the grid's step and the picture is shorter than the window.
TEST(SampledPreparation, EdgeMapOnAGridGivesTheWholeMapsBytesThere)
{
    // The vertical radius comes before the horizontal one, matching the argument order of both
    // blur calls.
    struct Case {
        int w, h, ry, rx, step;
    };
    for (const Case& c : {Case{203, 151, 1, 1, 4}, Case{203, 151, 9, 3, 2}, Case{97, 23, 30, 30, 3},
                          Case{2, 5, 0, 2, 2}, Case{131, 77, 5, 5, 7}}) {
        const ImagePtr src = scene(c.w, c.h);
        const size_t bytes = size_t(c.w) * c.h * 4;
        std::vector<uint8_t> whole(bytes);
        fast_blur_ed_argb(src->data(), whole.data(), c.w, c.h, c.w * 4, c.w * 4, c.ry, c.rx);
        for (const bool vectors : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.ry << "," << c.rx << " step " << c.step
                                            << (vectors ? " vectors" : " plain"));
            edgeBlurSampledVectors = vectors;
            // The filler 7 marks bytes that the sampled version has not written; the check after
            // the loops relies on it.
            std::vector<uint8_t> grid(bytes, 7);
            const std::vector<int> rows = sampled::positions(c.h, c.step), cols = sampled::positions(c.w, c.step);
            ASSERT_TRUE(edgeBlurARGBAt(src->data(), grid.data(), c.w, c.h, c.w * 4, c.w * 4, c.ry, c.rx, rows, cols));
            edgeBlurSampledVectors = true;
            for (int y : rows)
                for (int x : cols)
                    for (int ch = 0; ch < 4; ++ch) {
                        const size_t i = (size_t(y) * c.w + x) * 4 + ch;
                        ASSERT_EQ(grid[i], whole[i]) << x << "," << y << " byte " << ch;
                    }
            // Byte 5 is the first colour byte of column 1 in row 0, which is off the grid because
            // each case has a step of at least 2.
            EXPECT_EQ(grid[4 * 1 + 1], 7); // off the grid nothing is written
        }
    }
}

// The screens side by side, each walking only the run of its grid that falls on the picture.
TEST(SampledPreparation, DotScreenGivesTheBytesOfEveryPositionTested)
{
    // Whole sizes, sizes of few fraction bits (whose dots share one table of distances) and others.
    for (const float size : {0.3f, 1.0f, 1.5f, 2.25f, 2.7f, 5.3f, 6.125f, 40.0f})
        for (const auto& [w, h] : {std::pair{157, 89}, std::pair{61, 203}}) {
            SCOPED_TRACE(testing::Message() << size << " on " << w << "x" << h);
            const ImagePtr src = scene(w, h);
            // Both buffers start filled with 9, so the comparison also covers alpha: the reference
            // leaves those bytes at 9, and the tested screen must do the same.
            std::vector<uint8_t> want(size_t(w) * h * 4, 9), got(want);
            referenceHalftone(src->data(), want.data(), w, h, size);
            color_halftone(src->data(), got.data(), w, h, size);
            EXPECT_TRUE(want == got);
        }
}
