/*
 * Runs the colour island fill on a red square over blue and checks that the square turns into a
 * white mask and the rest into 0. The fill keeps a table between calls, so each test resets it
 * before and after to stay independent of the others. The first test calls the fill directly, the
 * second goes through the image wrapper.
 */
#include "Additional/NSImageAdditional.h"
#include "PostProcess/Additional/ColorIsland.h"
#include <gtest/gtest.h>
#include <array>
#include <vector>

namespace {
// A w × h blue picture with a red square [a, b) × [a, b).
std::vector<uint8_t> squareOnBlue(int w, int h, int a, int b)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            const bool in = x >= a && x < b && y >= a && y < b;
            p[0] = 255;
            p[1] = in ? 230 : 20;
            p[2] = in ? 30 : 40;
            p[3] = in ? 20 : 220;
        }
    return px;
}
}

TEST(ColorIsland, SegmentsTheIslandAroundTheSeed)
{
    reset_color_island();
    for (auto [w, h, a, b] : std::vector<std::array<int, 4>>{{64, 64, 15, 46}, {80, 70, 20, 48}}) {
        SCOPED_TRACE(w);
        // The second picture has another size: the table starts afresh instead of being misread.
        auto px = squareOnBlue(w, h, a, b);
        // The seed is the middle of the square, 30,30 for the first picture. The call overwrites
        // px with the mask, which is why the loop below works out the square again from a and b.
        fill_color_island(px.data(), w, h, w * 4, (a + b) / 2, (a + b) / 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool in = x >= a && x < b && y >= a && y < b;
                const uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
                ASSERT_EQ(p[0], in ? 255 : 0) << x << "," << y;
                EXPECT_EQ(p[1], p[0]);
            }
    }
    reset_color_island();
}

TEST(ColorIsland, MaskImageOfThePicture)
{
    reset_color_island();
    auto px = squareOnBlue(50, 40, 15, 30);
    const ImagePtr picture = Image::fromPixels(px, 50, 40);
    // The square is 230, 30, 20, so the result does not rest on an exact match with the colour
    // passed. The point 22,22 lies inside it.
    const ImagePtr mask = NSImageAdditional::imageByMaskingColor(picture, 0xFFFF0000, 0.3, 22, 22);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->pixelWidth(), 50);
    EXPECT_EQ(mask->pixelHeight(), 40);
    const uint8_t* in = mask->data() + (size_t(20) * 50 + 20) * 4;
    const uint8_t* out = mask->data() + (size_t(5) * 50 + 40) * 4;
    EXPECT_EQ(in[1], 255);
    EXPECT_EQ(out[1], 0);
    reset_color_island();
}
