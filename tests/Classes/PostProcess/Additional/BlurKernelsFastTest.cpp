// The parallel, vectorised A, R, G, B blurs against the one-channel reference routines.
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/BlurKernelsFast.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Noise over a slope, with a padded stride when `stride` > w × 4; the padding holds 77.
std::vector<uint8_t> noisy(int w, int h, int stride, uint32_t seed)
{
    std::vector<uint8_t> px(size_t(stride) * h, 77);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 4; ++i) {
            seed = seed * 1664525u + 1013904223u;
            px[size_t(y) * stride + i] = uint8_t(((seed >> 24) + (i / 4 + y) * 3) & 255);
        }
    return px;
}

} // namespace

// Single precision instead of the reference's double sums: each byte within one level, and a
// differing byte rare (an offset or a lost tap would show as many), alpha untouched, in place the same.
TEST(BlurKernelsFast, GaussianStaysWithinOneLevelOfTheReferenceAndKeepsAlpha)
{
    struct Case {
        int w, h, r;
    } cases[] = {
        {37, 23, 3},    // odd sizes: vector and scalar tails
        {300, 40, 20},  // wide interior, several bands
        {5, 9, 10},     // kernel wider than the picture: clamped mirrors
        {1, 1, 1},
        {64, 64, 1},
        {120, 90, 50},  // the widest kernel the effects ask for
        {300, 260, 7},  // rows wider than one strip of the vertical pass
        {260, 230, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.r);
        const std::vector<float> table = gaussianMatrixForRadius(c.r);
        const float* row = table.data() + size_t(c.r - 1) * 4 * (2 * c.r + 1);
        const int n = 2 * c.r + 1;
        const std::vector<uint8_t> src = noisy(c.w, c.h, c.w * 4, 99);
        std::vector<uint8_t> ref(src.size(), 200), fast(src.size(), 200);
        for (int ch = 1; ch <= 3; ++ch) gaussianBlur(src.data() + ch, ref.data() + ch, c.w, c.h, row, n, 4, 4, 1);
        ASSERT_TRUE(gaussianBlurARGBFast(src.data(), fast.data(), c.w, c.h, row, n));
        size_t differing = 0;
        for (size_t i = 0; i < src.size(); ++i) {
            if (i % 4 == 0) {
                ASSERT_EQ(fast[i], 200) << "alpha touched at " << i / 4;
                continue;
            }
            ASSERT_LE(std::abs(int(fast[i]) - int(ref[i])), 1) << "byte " << i;
            differing += fast[i] != ref[i];
        }
        EXPECT_LE(differing, src.size() / 1000 + 1);
        // In place gives what a separate destination got.
        std::vector<uint8_t> inPlace = src;
        ASSERT_TRUE(gaussianBlurARGBFast(inPlace.data(), inPlace.data(), c.w, c.h, row, n));
        for (size_t i = 0; i < src.size(); ++i)
            if (i % 4) {
                ASSERT_EQ(inPlace[i], fast[i]);
            }
    }
    // A weight row that is not symmetric is left to the reference.
    const float skewed[3] = {0.2f, 0.5f, 0.3f};
    std::vector<uint8_t> px = noisy(8, 8, 32, 1), before = px;
    EXPECT_FALSE(gaussianBlurARGBFast(px.data(), px.data(), 8, 8, skewed, 3));
    EXPECT_EQ(px, before);
}

// Whichever vector instructions the processor offers, the same bytes: a picture blurred on one
// machine looks the same on another. Alpha taken from the source (a finished render) included;
// a transparent pixel's colour is cleared.
TEST(BlurKernelsFast, GaussianGivesTheSameBytesWithEveryVectorWidth)
{
    struct Case {
        int w, h, r;
    } cases[] = {{37, 23, 3}, {300, 40, 20}, {5, 9, 10}, {301, 261, 7}, {130, 70, 50}};
    for (const Case& c : cases) {
        for (const bool takeAlpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.r << (takeAlpha ? " alpha" : ""));
            const std::vector<float> table = gaussianMatrixForRadius(c.r);
            const float* row = table.data() + size_t(c.r - 1) * 4 * (2 * c.r + 1);
            std::vector<uint8_t> src = noisy(c.w, c.h, c.w * 4, 7);
            for (size_t i = 0; i < src.size(); i += 4 * 5) src[i] = 0; // some transparent pixels
            std::vector<std::vector<uint8_t>> out;
            for (const int level : {2, 1, 0}) {
                limitBlurVectorWidth(level);
                out.emplace_back(src.size(), 200);
                ASSERT_TRUE(gaussianBlurARGBFast(src.data(), out.back().data(), c.w, c.h, row, 2 * c.r + 1, takeAlpha));
            }
            limitBlurVectorWidth(2);
            EXPECT_TRUE(out[0] == out[2]) << "widest against none";
            EXPECT_TRUE(out[1] == out[2]) << "AVX2 against none";
            if (takeAlpha) {
                EXPECT_EQ(out[0][0], 0);
                EXPECT_EQ(out[0][1] | out[0][2] | out[0][3], 0);
            }
        }
    }
}

TEST(BlurKernelsFast, BoxBlurGivesTheReferenceBytes)
{
    struct Case {
        int w, h, stride, ry, rx;
    } cases[] = {
        {41, 300, 41 * 4, 5, 5},     // many bands, each starting its own column sums
        {41, 300, 41 * 4 + 12, 2, 9}, // padded rows, unequal radii
        {7, 5, 28, 20, 30},           // radii beyond the picture
        {16, 16, 64, 0, 0},           // a copy of the colour bytes
        {9, 13, 36, 0, 3},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> src = noisy(c.w, c.h, c.stride, 5);
        std::vector<uint8_t> ref(src.size(), 33), fast(src.size(), 33);
        std::vector<int> colsum(size_t(c.w));
        for (int ch = 1; ch <= 3; ++ch)
            fast_blur(src.data() + ch, ref.data() + ch, c.w, c.h, c.stride, c.stride, 4, 4, c.ry, c.rx, colsum.data());
        ASSERT_TRUE(boxBlurARGBFast(src.data(), fast.data(), c.w, c.h, c.stride, c.stride, c.ry, c.rx));
        ASSERT_EQ(fast, ref) << c.w << "x" << c.h << " ry" << c.ry << " rx" << c.rx;
    }
    // In place the reference reads rows it already wrote; that case stays with it.
    std::vector<uint8_t> px = noisy(8, 8, 32, 1);
    EXPECT_FALSE(boxBlurARGBFast(px.data(), px.data(), 8, 8, 32, 32, 1, 1));
}

TEST(BlurKernelsFast, EdgeMapMatchesTheNeighbourFormulaEverywhere)
{
    const int w = 23, h = 17;
    const std::vector<uint8_t> src = noisy(w, h, w * 4, 3);
    std::vector<uint8_t> dst(src.size(), 9);
    edges_detection_argb_to_alpha_channel(src.data(), dst.data(), w, h, w * 4);
    auto sum = [&](int x, int y) {
        const uint8_t* p = src.data() + (size_t(y) * w + x) * 4;
        return p[1] + p[2] + p[3];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A neighbour outside the picture takes the pixel's own sum.
            auto at = [&](int dx, int dy) {
                const int sx = x + dx, sy = y + dy;
                return sx < 0 || sy < 0 || sx >= w || sy >= h ? sum(x, y) : sum(sx, sy);
            };
            const int gy = ((at(0, -1) - at(0, 1)) * 2 + at(-1, -1) + at(1, -1) - at(-1, 1) - at(1, 1)) >> 1;
            const int gx = ((at(-1, 0) - at(1, 0)) * 2 + at(-1, -1) + at(-1, 1) - at(1, -1) - at(1, 1)) >> 1;
            const int m = int(std::sqrt(float(gx * gx + gy * gy)));
            ASSERT_EQ(dst[(size_t(y) * w + x) * 4], 255 - std::min(m, 255)) << x << "," << y;
            ASSERT_EQ(dst[(size_t(y) * w + x) * 4 + 1], 9); // only byte 0 is written
        }
}

// The grey edge map in bands on every core against its steps run one after the other: the edge
// detector on a copy whose last column repeats the one before it, the one-channel box blur of the
// edge plane, and the blurred grey spread over the colour bytes.
TEST(BlurKernelsFast, EdgeMapBlurGivesTheReferenceBytesAndLeavesTheSourceAlone)
{
    struct Case {
        int w, h, stride, ry, rx;
    } cases[] = {
        {45, 310, 45 * 4, 4, 4},       // many bands, each starting its own rows and sums
        {33, 70, 33 * 4 + 8, 2, 6},    // padded rows, unequal radii
        {6, 5, 24, 20, 30},            // radii beyond the picture
        {2, 3, 8, 1, 1},               // the narrowest picture: no interior column
        {17, 1, 68, 0, 2},             // one row: no neighbours above or below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " ry" << c.ry << " rx" << c.rx);
        const std::vector<uint8_t> src = noisy(c.w, c.h, c.stride, 11);
        std::vector<uint8_t> copy = src;
        for (int y = 0; y < c.h; ++y) {
            uint8_t* row = copy.data() + size_t(y) * c.stride;
            std::copy(row + (c.w - 2) * 4 + 1, row + (c.w - 2) * 4 + 4, row + (c.w - 1) * 4 + 1);
        }
        std::vector<uint8_t> ref(src.size(), 55), fast(src.size(), 55);
        edges_detection_argb_to_alpha_channel(copy.data(), ref.data(), c.w, c.h, c.stride);
        std::vector<int> colsum(size_t(c.w));
        fast_blur(ref.data(), ref.data() + 1, c.w, c.h, c.stride, c.stride, 4, 4, c.ry, c.rx, colsum.data());
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t* p = ref.data() + size_t(y) * c.stride + size_t(x) * 4;
                p[2] = p[3] = p[1];
            }
        ASSERT_TRUE(edgeBlurARGBFast(src.data(), fast.data(), c.w, c.h, c.stride, c.stride, c.ry, c.rx));
        EXPECT_EQ(fast, ref);
        // The entry point the effects call takes the same road.
        std::vector<uint8_t> viaEntry(src.size(), 55), source = src;
        fast_blur_ed_argb(source.data(), viaEntry.data(), c.w, c.h, c.stride, c.stride, c.ry, c.rx);
        EXPECT_EQ(viaEntry, ref);
        EXPECT_EQ(source, src);
    }
    std::vector<uint8_t> px = noisy(8, 8, 32, 1);
    EXPECT_FALSE(edgeBlurARGBFast(px.data(), px.data(), 8, 8, 32, 32, 1, 1)) << "in place";
    EXPECT_FALSE(edgeBlurARGBFast(px.data(), px.data() + 256, 1, 8, 32, 32, 1, 1)) << "one column";
}

// Only the chosen rows and columns are written, each with the whole blur's bytes: runs of rows
// close enough to slide the sums, jumps far enough to start them afresh, windows past the edges.
TEST(BlurKernelsFast, BoxBlurAtChosenPixelsGivesTheWholeBlursBytes)
{
    auto every = [](int n, int first, int step) {
        std::vector<int> v;
        for (int i = first; i < n; i += step) v.push_back(i);
        return v;
    };
    struct Case {
        int w, h, ry, rx;
        std::vector<int> rows, cols;
    } cases[] = {
        {60, 50, 4, 4, every(50, 0, 10), every(60, 0, 10)},    // a thumbnail's grid, small radius
        {60, 50, 20, 25, every(50, 0, 3), every(60, 0, 3)},    // radius beyond the step: sliding
        {33, 41, 2, 7, {0, 1, 2, 30, 31, 40}, {0, 5, 6, 32}},   // neighbours and jumps, both edges
        {9, 7, 30, 30, {0, 6}, {0, 8}},                         // windows wider than the picture
        {25, 25, 0, 0, every(25, 1, 2), every(25, 0, 1)},       // no blur: the colour bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " ry" << c.ry << " rx" << c.rx);
        const int stride = c.w * 4;
        const std::vector<uint8_t> src = noisy(c.w, c.h, stride, 8);
        std::vector<uint8_t> whole(src.size(), 33), chosen(src.size(), 33);
        fast_blur_argb(src.data(), whole.data(), c.w, c.h, stride, stride, c.ry, c.rx);
        ASSERT_TRUE(boxBlurARGBAt(src.data(), chosen.data(), c.w, c.h, stride, stride, c.ry, c.rx, c.rows, c.cols));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool asked = std::binary_search(c.rows.begin(), c.rows.end(), y) &&
                                   std::binary_search(c.cols.begin(), c.cols.end(), x);
                for (int ch = 0; ch < 4; ++ch) {
                    const size_t i = size_t(y) * stride + size_t(x) * 4 + ch;
                    ASSERT_EQ(chosen[i], asked && ch ? whole[i] : 33) << x << "," << y << " byte " << ch;
                }
            }
    }
    std::vector<uint8_t> px = noisy(8, 8, 32, 1), out(px.size());
    EXPECT_FALSE(boxBlurARGBAt(px.data(), out.data(), 8, 8, 32, 32, 1, 1, {3, 2}, {0})); // not ascending
    EXPECT_FALSE(boxBlurARGBAt(px.data(), out.data(), 8, 8, 32, 32, 1, 1, {0}, {8}));    // outside
    EXPECT_FALSE(boxBlurARGBAt(px.data(), px.data(), 8, 8, 32, 32, 1, 1, {0}, {0}));     // in place
}

// A preview's Gaussian (taps a step apart) is the step-1 Gaussian of its sampled grid: within one
// level of the reference at every sampled pixel, nothing written between them.
TEST(BlurKernelsFast, SampledGaussianFollowsTheStepReference)
{
    struct Case {
        int w, h, r, d;
    } cases[] = {{101, 67, 4, 5}, {60, 40, 9, 10}, {37, 23, 2, 3}, {30, 30, 1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.r << " step " << c.d);
        const std::vector<float> table = gaussianMatrixForRadius(c.r);
        const float* row = table.data() + size_t(c.r - 1) * 4 * (2 * c.r + 1);
        const int n = 2 * c.r + 1;
        const std::vector<uint8_t> src = noisy(c.w, c.h, c.w * 4, 4);
        std::vector<uint8_t> ref(src.size(), 200), fast(src.size(), 200);
        for (int ch = 1; ch <= 3; ++ch) gaussianBlur(src.data() + ch, ref.data() + ch, c.w, c.h, row, n, 4, 4, c.d);
        ASSERT_TRUE(gaussianBlurARGBFastSampled(src.data(), fast.data(), c.w, c.h, row, n, c.d));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const size_t i = (size_t(y) * c.w + x) * 4 + ch;
                    if (ch == 0 || x % c.d || y % c.d)
                        ASSERT_EQ(fast[i], 200) << x << "," << y;
                    else
                        ASSERT_LE(std::abs(int(fast[i]) - int(ref[i])), 1) << x << "," << y;
                }
    }
}
