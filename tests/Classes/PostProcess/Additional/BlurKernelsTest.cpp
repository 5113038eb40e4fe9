/*
 * Checks the box blur, edge map and Gaussian routines on small pictures whose results can be
 * worked out by hand: flat colours, a three-value row, a single bright pixel, a ramp. The pictures
 * built here hold four bytes a pixel with alpha first, so colour checks start at byte 1. The
 * Gaussian tests either pass a weight row to the buffer routines or let a GaussianBlur object
 * choose its own row. In the two-pass tests a vertical pass fills a texture that a horizontal pass
 * then reads. Two of them share one GaussianBlur instance and count on its table staying at radius
 * 100.
 */
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace {

// A, R, G, B pixels of one colour.
std::vector<uint8_t> uniform(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 1] = r;
        px[i + 2] = g;
        px[i + 3] = b;
    }
    return px;
}

// Byte 0 is left out because the blurs under test do not write alpha. A failed ASSERT returns only
// from this helper, so the caller's loop goes on to its next radius.
void expectUniform(const std::vector<uint8_t>& px, uint8_t r, uint8_t g, uint8_t b)
{
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i + 1], r) << "pixel " << i / 4;
        ASSERT_EQ(px[i + 2], g) << "pixel " << i / 4;
        ASSERT_EQ(px[i + 3], b) << "pixel " << i / 4;
    }
}

} // namespace

TEST(BoxBlur, WindowMeansWithRepeatedEdges)
{
    const uint8_t src[3] = {0, 30, 60};
    uint8_t dst[3] = {};
    int colsum[3];
    // The last two numbers are the vertical and the horizontal radius, so 0, 1 averages three
    // neighbours along the row. The scratch array needs one int for each column.
    fast_blur(src, dst, 3, 1, 3, 3, 1, 1, 0, 1, colsum);
    EXPECT_EQ(dst[0], 10); // (0 + 0 + 30) / 3
    EXPECT_EQ(dst[1], 30);
    EXPECT_EQ(dst[2], 50); // (30 + 60 + 60) / 3
    // Vertically the same: a column of three.
    fast_blur(src, dst, 1, 3, 1, 1, 1, 1, 1, 0, colsum);
    EXPECT_EQ(dst[0], 10);
    EXPECT_EQ(dst[2], 50);
}

TEST(BoxBlur, RadiusZeroCopiesAndUniformStaysUniform)
{
    std::vector<uint8_t> src(5 * 4 * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
    std::vector<uint8_t> dst(src.size(), 0);
    fast_blur_argb(src.data(), dst.data(), 5, 4, 20, 20, 0, 0);
    for (size_t i = 0; i < src.size(); ++i) {
        if (i % 4 == 0) continue; // alpha is not blurred
        ASSERT_EQ(dst[i], src[i]);
    }

    auto flat = uniform(7, 5, 12, 130, 250);
    std::vector<uint8_t> out(flat.size(), 0);
    // With 40 the window is wider and taller than the 7 × 5 picture, so most taps are repeated
    // edge pixels. The mean of equal bytes is exact, hence no tolerance.
    for (int r : {1, 3, 40}) {
        fast_blur_argb(flat.data(), out.data(), 7, 5, 28, 28, r, r + 1);
        expectUniform(out, 12, 130, 250);
    }
}

TEST(EdgeMap, UniformPictureIsWhiteAndSourceIsLeftAlone)
{
    auto src = uniform(6, 4, 90, 90, 90);
    src[(2 * 6 + 5) * 4 + 1] = 0; // a different last column pixel must not be an edge
    const auto before = src;
    std::vector<uint8_t> dst(src.size(), 7);
    // If the last column counted, the pixel at 4,2 would see channel sums of 270 on its left and
    // 180 on its right, a gradient of 90, and come out as 165 before the blur. White everywhere
    // shows that the column is taken as a repeat of the one before it.
    fast_blur_ed_argb(src.data(), dst.data(), 6, 4, 24, 24, 1, 1);
    EXPECT_EQ(src, before) << "the working bitmap is never written";
    for (uint8_t v : dst) ASSERT_EQ(v, 255);
}

TEST(EdgeMap, StepIsDarkAndOnePixelWideIsSafe)
{
    auto src = uniform(6, 3, 0, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 3; x < 6; ++x) src[(y * 6 + x) * 4 + 1] = src[(y * 6 + x) * 4 + 2] = src[(y * 6 + x) * 4 + 3] = 255;
    std::vector<uint8_t> dst(src.size(), 0);
    // Radii of 0 leave the edge values unblurred. At column 2 the right-hand neighbours sum to 765
    // against 0 on the left, which gives a gradient of 1530, capped at 255 and inverted to 0.
    // Column 0 has only black neighbours and stays 255.
    fast_blur_ed_argb(src.data(), dst.data(), 6, 3, 24, 24, 0, 0);
    EXPECT_EQ(dst[(1 * 6 + 2) * 4], 0) << "strong edge";
    EXPECT_EQ(dst[(1 * 6 + 0) * 4], 255) << "flat";

    // A one-column picture has no column before its last one to repeat, so it needs a path of its
    // own. The result is plain white.
    auto column = uniform(1, 3, 50, 60, 70);
    std::vector<uint8_t> out(column.size(), 0);
    fast_blur_ed_argb(column.data(), out.data(), 1, 3, 4, 4, 2, 2);
    for (uint8_t v : out) EXPECT_EQ(v, 255);
    fast_blur_ed_rgba(column.data(), out.data(), 1, 3, 4, 4, 2, 2);
    EXPECT_EQ(out[0], 255);
}

TEST(EdgeMap, GaussianVariantOfUniformPictureIsWhite)
{
    auto src = uniform(5, 5, 40, 40, 40);
    std::vector<uint8_t> dst(src.size(), 0);
    std::vector<float> table = gaussianMatrixForRadius(2);
    // The table for a largest radius of 2 gives each radius 4 × 5 floats, so this offset skips
    // radius 1 and lands on the five weights of radius 2.
    fast_blur_ed_argb_gaussian(src.data(), dst.data(), 5, 5, 20, 20, 0, 0, table.data() + 4 * 5, 5, 1);
    for (uint8_t v : dst) ASSERT_EQ(v, 255);
}

TEST(GaussianWeights, RowsSumToOneAndAreSymmetric)
{
    const int m = 40;
    std::vector<float> table = gaussianMatrixForRadius(m);
    for (int i = 1; i <= m; ++i) {
        // Rows are spaced for the largest radius m, not for their own: radius i starts at (i - 1)
        // × 4 × (2m + 1) and uses just the first 2i + 1 floats. Stepping by the row's own length
        // would read the wrong weights.
        const float* row = table.data() + size_t(i - 1) * 4 * (2 * m + 1);
        double sum = std::accumulate(row, row + 2 * i + 1, 0.0);
        ASSERT_NEAR(sum, 1.0, 1e-5) << "radius " << i;
        for (int k = 1; k <= i; ++k) ASSERT_EQ(row[i - k], row[i + k]);
        ASSERT_GT(row[i], row[i + 1]);
    }
    EXPECT_TRUE(gaussianMatrixForRadius(0).empty());
}

TEST(GaussianBuffer, UniformStaysUniformEvenWhenKernelIsWiderThanPicture)
{
    std::vector<float> table = gaussianMatrixForRadius(10);
    const float* r10 = table.data() + size_t(9) * 4 * 21;
    for (int d : {1, 2}) {
        auto src = uniform(3, 2, 200, 100, 20);
        // Starting from a copy lets the loop below check every pixel at step 2 as well, since
        // positions the step skips already hold the colour.
        std::vector<uint8_t> dst = src;
        gaussianBlurARGB(src.data(), dst.data(), 3, 2, r10, 21, d);
        // Sums of float weights may land a hair under the value before each pass truncates.
        for (size_t i = 0; i < dst.size(); i += 4) {
            EXPECT_NEAR(dst[i + 1], 200, 2);
            EXPECT_NEAR(dst[i + 2], 100, 2);
            EXPECT_NEAR(dst[i + 3], 20, 2);
        }
    }
}

TEST(GaussianBuffer, ImpulseSpreadsSymmetricallyAndStepSkipsPositions)
{
    std::vector<float> table = gaussianMatrixForRadius(2);
    const float* r2 = table.data() + 4 * 5;
    std::vector<uint8_t> src(9 * 9, 0), dst(9 * 9, 77);
    src[4 * 9 + 4] = 255;
    gaussianBlur(src.data(), dst.data(), 9, 9, r2, 5, 1, 1, 1);
    EXPECT_EQ(dst[4 * 9 + 3], dst[4 * 9 + 5]);
    EXPECT_EQ(dst[3 * 9 + 4], dst[5 * 9 + 4]);
    EXPECT_GT(dst[4 * 9 + 4], dst[4 * 9 + 5]);
    // The corner is four pixels from the impulse and the kernel reaches two, so it gets 0. It also
    // shows that the 77 put there beforehand was overwritten.
    EXPECT_EQ(dst[0], 0);
    std::fill(dst.begin(), dst.end(), 77);
    gaussianBlur(src.data(), dst.data(), 9, 9, r2, 5, 1, 1, 2);
    EXPECT_EQ(dst[1], 77) << "odd columns are not written at step 2";
    EXPECT_EQ(dst[9], 77) << "odd rows are not written at step 2";
}

TEST(GaussianBlurPasses, TableClampsRadiiAndFirstPassRepeatsTopRow)
{
    GaussianBlur& g = GaussianBlur::sharedGaussianBlur();
    EXPECT_EQ(&g, &GaussianBlur::sharedGaussianBlur());
    EXPECT_EQ(g.maxRadius(), 100u);
    const float* w2 = g.gaussianMatrixForRadius(2);

    // One column of five rows, red = 10, 20, 30, 40, 50.
    std::vector<uint8_t> data(5 * 4, 0);
    for (int y = 0; y < 5; ++y) data[y * 4 + 1] = uint8_t(10 * (y + 1));
    Texture* tex = tex_create_empty(1, 5, 4);
    g.gaussianBlurFirstPassForData(data.data(), tex, 2, 1, 0, 0);
    // Taps at rows -2, -1, 0, 1, 2 read rows 0, 0, 0, 1, 2.
    float expected = w2[0] * 10 + w2[1] * 10 + w2[2] * 10 + w2[3] * 20 + w2[4] * 30;
    EXPECT_EQ(tex->data[1], int(expected));
    tex_free(tex);

    // A 300-wide ramp: radius 150 blurs exactly as 100, radius 0 as 1.
    const int W = 300;
    std::vector<uint8_t> ramp(W * 4, 0);
    for (int x = 0; x < W; ++x) ramp[x * 4 + 1] = ramp[x * 4 + 2] = ramp[x * 4 + 3] = uint8_t(x * 255 / (W - 1));
    // This texture borrows the vector's memory, so it must not go to tex_free.
    Texture row{ramp.data(), W, 1, 4};
    for (int x : {0, 150, 299}) {
        rgb_t a = g.gaussianBlurSecondPassForTexture(&row, 150, 1, x, 0);
        rgb_t b = g.gaussianBlurSecondPassForTexture(&row, 100, 1, x, 0);
        EXPECT_EQ(a.r, b.r);
        a = g.gaussianBlurSecondPassForTexture(&row, 0, 1, x, 0);
        b = g.gaussianBlurSecondPassForTexture(&row, 1, 1, x, 0);
        EXPECT_EQ(a.r, b.r);
    }
    EXPECT_EQ(g.maxRadius(), 100u) << "the passes never grow the table";
}

TEST(GaussianBlurPasses, TwoPassesKeepUniformPictureAtAnyStep)
{
    GaussianBlur& g = GaussianBlur::sharedGaussianBlur();
    const int W = 7, H = 5;
    auto src = uniform(W, H, 180, 90, 30);
    for (int step : {1, 3}) {
        for (int radius : {1, 4, 100}) {
            Texture* tex = tex_create_copy(W, H, src.data(), 4);
            // The first pass has to cover the whole sampled grid before the second starts, because
            // each second-pass pixel reads other columns of the texture. At step 3 the columns are
            // 0, 3 and 6.
            for (int x = 0; x < W; x += step)
                for (int y = 0; y < H; y += step) g.gaussianBlurFirstPassForData(src.data(), tex, radius, step, x, y);
            // Unsampled texture pixels hold garbage for this test: make it obvious.
            for (int x = 0; x < W; ++x)
                for (int y = 0; y < H; ++y)
                    if (x % step || y % step) tex->data[(y * W + x) * 4 + 1] = 0;
            for (int x = 0; x < W; x += step)
                for (int y = 0; y < H; y += step) {
                    rgb_t c = g.gaussianBlurSecondPassForTexture(tex, radius, step, x, y);
                    // Each pass truncates, so a uniform value may lose up to 1 per pass.
                    ASSERT_NEAR(c.r * 255, 180, 2.01) << "step " << step << " radius " << radius;
                    ASSERT_NEAR(c.g * 255, 90, 2.01);
                    ASSERT_NEAR(c.b * 255, 30, 2.01);
                }
            tex_free(tex);
        }
    }
}

TEST(GaussianBlurPasses, TableGrowsForLargerRadiusOnly)
{
    // A separate object, because growing the shared one to 120 would break the tests that expect
    // its limit to be 100.
    GaussianBlur own;
    const float* w120 = own.gaussianMatrixForRadius(120);
    EXPECT_EQ(own.maxRadius(), 120u);
    double sum = std::accumulate(w120, w120 + 241, 0.0);
    EXPECT_NEAR(sum, 1.0, 1e-5);
    own.gaussianMatrixForRadius(5);
    EXPECT_EQ(own.maxRadius(), 120u);
}
