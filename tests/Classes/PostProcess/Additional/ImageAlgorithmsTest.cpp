/*
 * Tests the picture filters, line formulas and quadrilateral routines. The stack blur and the
 * median are compared with slow, direct computations on repeatable noise, and the other filters
 * run on pictures whose answer follows from their layout. The line and colour tests use small
 * tables of cases. Pictures are packed rows of bytes, mostly four to a pixel with alpha first, so
 * offsets have the form (y * w + x) * 4 + channel.
 */
#include "PostProcess/Additional/ImageAlgorithms.h"
#include "PostProcess/Additional/MedianFilter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {
std::vector<uint8_t> noisyPlane(int w, int h, int cn, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, and mt19937 with a plain remainder also gives
    // them with any standard library, so a failure can be reproduced.
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * h * cn);
    for (auto& b : px) b = uint8_t(rng() % 256);
    return px;
}
}

// Bright pixels used to index past the 64-entry level tables; every intensity must be safe.
TEST(Oilify, BrightPicturesAndFlatAreas)
{
    const int w = 24, h = 20;
    std::vector<uint8_t> src(size_t(w) * h * 4, 255), dst(src.size(), 0);
    // Flat stays flat, white included (the weight sum's 0.000001 guard rounds 255 down by one).
    auto near = [&](size_t i) {
        // Alpha is held to the same tolerance of one as the colours. The lambda refers to src and
        // dst themselves, so it stays valid after both are refilled below.
        for (int b = 0; b < 4; ++b)
            if (std::abs(int(dst[i + b]) - int(src[i + b])) > 1) return false;
        return true;
    };
    oilify(src.data(), dst.data(), w, h, 10.0f);
    for (size_t i = 0; i < src.size(); i += 4) ASSERT_TRUE(near(i)) << i;
    // Two tones: a pixel in the middle of the majority area takes the majority colour.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = src.data() + (size_t(y) * w + x) * 4;
            // Columns 0 to 5 are dark and 6 to 23 bright. The two pixels checked below, at columns
            // 8 and 2, lie on either side of that edge.
            const bool dark = x < 6;
            p[0] = dark ? 20 : 250;
            p[1] = dark ? 30 : 240;
            p[2] = dark ? 40 : 230;
            p[3] = 255;
        }
    oilify(src.data(), dst.data(), w, h, 10.0f);
    EXPECT_TRUE(near((size_t(10) * w + 8) * 4));
    EXPECT_TRUE(near((size_t(10) * w + 2) * 4));
}

TEST(LineAlgebra, IntersectAndEquivalent)
{
    float x = 0, y = 0;
    // A line is given by the a, b, c of a * x + b * y + c = 0, so these two are x - 3 = 0 and y -
    // 4 = 0.
    ASSERT_TRUE(intersect(&x, &y, 1, 0, -3, 0, 1, -4)); // x = 3, y = 4
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(y, 4);
    // Parallel lines: the determinant 1 * 4 - 2 * 2 is 0, and there is no single crossing point to
    // return.
    EXPECT_FALSE(intersect(&x, &y, 1, 2, 3, 2, 4, 1));
    struct Case {
        float a1, b1, c1, a2, b2, c2;
        bool same;
    };
    // Zero coefficients used to divide by zero; they are compared by proportionality now.
    const std::vector<Case> cases = {
        {1, 2, 3, 2, 4, 6, true},  {1, 2, 3, 1, 2, 3.5f, true}, {1, 2, 3, -1, 5, 2, false},
        {1, 0, 2, 2, 0, 4, true},  {1, 0, 2, 0, 1, 2, false},   {0, 1, 0, 0, 3, 0, true},
        {1, 1, 1, 0, 0, 0, false}, {1, 0, 2, 1, 0, 3, false},
    };
    // The comparison has a tolerance: constants 3 and 3.5 with equal a and b still count as the
    // same line, while 2 and 3 do not. A line of three zeros matches no real line, although zero
    // times anything would make it proportional.
    for (const Case& c : cases)
        EXPECT_EQ(equivalent(c.a1, c.b1, c.c1, c.a2, c.b2, c.c2), c.same)
            << c.a1 << " " << c.b1 << " " << c.c1 << " / " << c.a2 << " " << c.b2 << " " << c.c2;
    // The first two arguments are the angle of the line's normal and its distance from the origin.
    // Angle 0 and distance 2 give x = 2, which is 3 away from the point (5, 7).
    EXPECT_FLOAT_EQ(dist_to_line(0, 2, 5, 7), 3);
    float x1, y1, x2, y2;
    ASSERT_TRUE(intersect_line_rect(&x1, &y1, &x2, &y2, 0, 5, 10, 10)); // x = 5
    EXPECT_NEAR(x1, 5, 1e-4);
    EXPECT_NEAR(x2, 5, 1e-4);
    // The absolute value leaves open which end of the segment is returned first.
    EXPECT_NEAR(std::fabs(y1 - y2), 10, 1e-4);
    EXPECT_FALSE(intersect_line_rect(&x1, &y1, &x2, &y2, 0, 20, 10, 10)); // misses
    // The angle is in degrees: 45 with distance 10 / sqrt(2) is the line x + y = 10, which touches
    // the corners (10, 0) and (0, 10).
    EXPECT_TRUE(intersect_line_rect(&x1, &y1, &x2, &y2, 45, 10 / std::sqrt(2.0f), 10, 10)); // through two corners
}

TEST(RGBtoHSV, Table)
{
    struct Case {
        float r, g, b, h, s, v;
    };
    const std::vector<Case> cases = {
        {1, 0, 0, 0, 1, 1},           {0, 1, 0, 1.0f / 3, 1, 1}, {0, 0, 1, 2.0f / 3, 1, 1},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f}, {1, 0, 0.5f, 11.0f / 12, 1, 1}, {0, 0, 0, 0, 0, 0},
    };
    // Hue is a fraction of a full turn and must not be negative: (1, 0, 0.5) gives (0 - 0.5) / 6 =
    // -1/12, which wraps to 11/12. Grey and black have no hue and expect 0; black also has a
    // maximum of 0, by which saturation cannot be divided.
    for (const Case& c : cases) {
        float h, s, v;
        RGBtoHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-5);
        EXPECT_NEAR(s, c.s, 1e-5);
        EXPECT_NEAR(v, c.v, 1e-5);
    }
}

TEST(StackBlur, MatchesTriangleWeightsWithClampedEdges)
{
    const int w = 13, h = 9;
    const auto src = noisyPlane(w, h, 4, 1);
    // Radius 0 must leave the picture alone, alpha included, and radius 20 reaches beyond both
    // sides of a 13 by 9 picture, so nearly all of its samples are clamped.
    for (int r : {0, 1, 3, 20}) {
        SCOPED_TRACE(r);
        std::vector<uint32_t> px(size_t(w) * h);
        std::memcpy(px.data(), src.data(), src.size());
        stack_blur(px.data(), w, h, r);
        const auto* out = reinterpret_cast<const uint8_t*>(px.data());
        if (r < 1) {
            EXPECT_EQ(std::memcmp(out, src.data(), src.size()), 0);
            continue;
        }
        // Reference: the same two separable passes, written plainly.
        std::vector<int> tmp(size_t(w) * h * 4);
        // The weights rise to r + 1 in the middle and add up to (r + 1) * (r + 1): for r = 1 they
        // are 1, 2, 1 with sum 4.
        auto wgt = [r](int k) { return r + 1 - std::abs(k); };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 1; c < 4; ++c) {
                    int s = 0;
                    for (int k = -r; k <= r; ++k) s += wgt(k) * src[(size_t(y) * w + std::clamp(x + k, 0, w - 1)) * 4 + c];
                    // The division drops the fraction after the row pass, before the columns are
                    // summed. Swapping the passes or rounding once at the end would give other
                    // bytes, and the comparison is exact.
                    tmp[(size_t(y) * w + x) * 4 + c] = s / ((r + 1) * (r + 1));
                }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(out[(size_t(y) * w + x) * 4], 255);
                for (int c = 1; c < 4; ++c) {
                    int s = 0;
                    for (int k = -r; k <= r; ++k) s += wgt(k) * tmp[(size_t(std::clamp(y + k, 0, h - 1)) * w + x) * 4 + c];
                    EXPECT_EQ(out[(size_t(y) * w + x) * 4 + c], s / ((r + 1) * (r + 1)));
                }
            }
    }
}

TEST(Watercolor, RegionsOfSimilarGreyTakeTheirMean)
{
    const int w = 20, h = 10;
    std::vector<uint8_t> src(size_t(w) * h * 4), dst(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = src.data() + (size_t(y) * w + x) * 4;
            // Within a half the channels vary by at most 2, well under the threshold 8, while the
            // halves lie 160 apart, so two regions are expected.
            const int base = x < 10 ? 40 : 200;
            p[1] = uint8_t(base + (x + y) % 3);
            p[2] = uint8_t(base);
            p[3] = uint8_t(base - (x % 2));
        }
    watercolor(src.data(), dst.data(), w, h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* d = dst.data() + (size_t(y) * w + x) * 4;
            EXPECT_EQ(d[0], 1);
            EXPECT_EQ(d[2], x < 10 ? 40 : 200);
            // Compares the whole pixel with the first one of its half, at column 0 or 10 of the
            // top row, since a region has one colour throughout.
            EXPECT_EQ(std::memcmp(d, dst.data() + (x < 10 ? 0 : 10 * 4), 4), 0) << x << "," << y;
        }
}

TEST(MedianFilter, MatchesTheWindowMedianAndRefusesBadArguments)
{
    const int w = 17, h = 12, cn = 3;
    const auto src = noisyPlane(w, h, cn, 9);
    for (int r : {0, 1, 2, 5}) {
        SCOPED_TRACE(r);
        std::vector<uint8_t> dst(src.size(), 0);
        ASSERT_TRUE(ctmf(src.data(), dst.data(), w, h, w * cn, w * cn, r, cn, 512 * 1024));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < cn; ++c) {
                    std::vector<int> win;
                    for (int dy = -r; dy <= r; ++dy)
                        for (int dx = -r; dx <= r; ++dx)
                            win.push_back(src[(size_t(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1)) * cn + c]);
                    // The window holds (2r + 1) squared values, an odd number, so the median is a
                    // single element: for r = 1 the one at index 4 of 9. Edge pixels are repeated
                    // by the clamping to keep that size.
                    std::nth_element(win.begin(), win.begin() + win.size() / 2, win.end());
                    EXPECT_EQ(dst[(size_t(y) * w + x) * cn + c], win[win.size() / 2]);
                }
    }
    std::vector<uint8_t> dst(src.size());
    EXPECT_FALSE(ctmf(nullptr, dst.data(), w, h, w * cn, w * cn, 1, cn, 0));
    EXPECT_FALSE(ctmf(src.data(), dst.data(), w, h, w * cn, w * cn, -1, cn, 0));
    // Radius 6 needs 13 rows and the picture has 12; radius 5, tested above, needs 11 and still
    // fits.
    EXPECT_FALSE(ctmf(src.data(), dst.data(), w, h, w * cn, w * cn, 6, cn, 0)); // window taller than the picture
    EXPECT_FALSE(ctmf(src.data(), dst.data(), w, h, 0, w * cn, 1, cn, 0));
}

TEST(Quadrilaterals, SpansSumsAndFills)
{
    const int w = 20, h = 16;
    std::vector<uint8_t> ones(size_t(w) * h, 1);
    const int xs[4] = {2, 12, 12, 2}, ys[4] = {3, 3, 9, 9};
    // Rows 3..9, columns 2 up to (not including) 12.
    EXPECT_EQ(get_quadr_brightness(ones.data(), w, h, w, xs, ys), 7 * 10);
    std::vector<uint8_t> px(size_t(w) * h * 4, 0);
    ASSERT_TRUE(fill_quadr(px.data(), w, h, w * 4, xs, ys));
    int filled = 0;
    for (size_t i = 0; i < px.size(); i += 4) filled += px[i + 2] == 255;
    EXPECT_EQ(filled, 70);
    const int far[4] = {3, 3, 9, 2 * h};
    // A corner at y = 32, twice the height, makes the fill refuse, where the brightness sum below
    // accepts corners outside the picture.
    EXPECT_FALSE(fill_quadr(px.data(), w, h, w * 4, xs, far));
    // Corners far outside are clamped to the span table, never written past it.
    const int wide[4] = {-500, 500, 500, -500}, tall[4] = {-100, -100, 100, 100};
    // The right end of a span is not counted, so clamping it to column 19 leaves 19 columns in 16
    // rows, 304 pixels.
    EXPECT_EQ(get_quadr_brightness(ones.data(), w, h, w, wide, tall), int64_t(w - 1) * h);
    std::vector<uint32_t> buf(size_t(w) * h, 0);
    draw_line(buf.data(), w, h, w * 4, 0, 0, 19, 15, 0xDEADBEEF);
    EXPECT_EQ(buf[0], 0xDEADBEEFu);
    EXPECT_EQ(buf[size_t(15) * w + 19], 0xDEADBEEFu);
}
