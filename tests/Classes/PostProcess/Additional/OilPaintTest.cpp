#include "PostProcess/Additional/OilPaint.h"
#include "Foundation/Random.h"
#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> oilPicture(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 4 == 0 ? 255 : (i * 37) % 251);
    return px;
}

// A brush whose byte 1 is `paint` everywhere.
std::vector<uint8_t> brushPixels(int w, int h, uint8_t paint)
{
    std::vector<uint8_t> px(size_t(w) * h * 4, 0);
    for (size_t i = 1; i < px.size(); i += 4) px[i] = paint;
    return px;
}

// A 9 × 7 brush that mixes, paints and leaves, and a 6 × 11 one that paints everywhere.
struct TwoBrushes {
    TwoBrushes()
    {
        for (size_t i = 1; i < a.size(); i += 4) a[i] = uint8_t((i * 29) % 256);
    }
    std::vector<uint8_t> a = std::vector<uint8_t>(size_t(9) * 7 * 4), b = brushPixels(6, 11, 0);
    image_t brushes[2] = {{a.data(), 9, 7, 36}, {b.data(), 6, 11, 24}};
};

} // namespace

TEST(OilPaint, StampThresholdsAndMixing)
{
    std::vector<uint8_t> dst(3 * 1 * 4);
    for (size_t i = 0; i < dst.size(); ++i) dst[i] = 100;
    // Three one-pixel brushes: 10 paints, 11 mixes, 245 leaves.
    const uint8_t brush[3 * 4] = {0, 10, 0, 0, 0, 11, 0, 0, 0, 245, 0, 0};
    draw_image(brush, dst.data(), 3, 1, 3, 1, 12, 12, 0, 0, 200, 0, 50);
    EXPECT_EQ(dst[1], 200);
    EXPECT_EQ(dst[3], 50);
    EXPECT_EQ(dst[5], (11 * 100 + 244 * 200) >> 8);
    EXPECT_EQ(dst[6], (11 * 100 + 244 * 0) >> 8);
    EXPECT_EQ(dst[9], 100);
    EXPECT_EQ(dst[0], 100) << "alpha is never painted";
    // Clipped at every edge.
    draw_image(brush, dst.data(), 2, 1, 3, 1, 12, 12, -1, 0, 1, 2, 3);
    EXPECT_EQ(dst[1], (11 * 200 + 244 * 1) >> 8) << "the brush's second pixel lands on the first";
    const auto before = dst;
    draw_image(brush, dst.data(), 3, 1, 3, 1, 12, 12, 0, 5, 9, 9, 9);
    draw_image(brush, dst.data(), 3, 1, 3, 1, 12, 12, 3, 0, 9, 9, 9);
    EXPECT_EQ(dst, before);
}

TEST(OilPaint, ZeroRadiusBaseCopiesTheSource)
{
    auto src = oilPicture(5, 4);
    std::vector<uint8_t> dst(src.size(), 0);
    oil_paint_filter(src.data(), dst.data(), 5, 4, 20, 20, 0.05f, nullptr, 0);
    for (size_t i = 0; i < src.size(); ++i) {
        if (i % 4 == 0) continue;
        ASSERT_EQ(dst[i], src[i]) << i;
    }
}

TEST(OilPaint, DrawsAFixedNumberOfRandomNumbersAndRepeats)
{
    const int w = 8, h = 6;
    auto src = oilPicture(w, h);
    auto brushPx = brushPixels(100, 100, 0);
    image_t brush{brushPx.data(), 100, 100, 400};
    // Scale 0.09: no blur, reductions of 4, 3, 3 and 2 pixels; small-stroke step 1, cells of 4.
    std::vector<uint8_t> first(src.size(), 0), second(src.size(), 0);
    lvrand::reseed();
    oil_paint_filter(src.data(), first.data(), w, h, w * 4, w * 4, 0.09f, &brush, 1);
    const int32_t next = lvrand::rand();
    // Small strokes: rows 0..8 by 1 and columns 0..10 by 1; large: rows 0, 4, 8 and columns
    // 0, 4, 8, 12. Three draws per stroke.
    RandomStream expected(1);
    for (int i = 0; i < 3 * (9 * 11 + 3 * 4); ++i) expected.next();
    EXPECT_EQ(next, expected.next());
    EXPECT_TRUE(g_brushes.empty());

    lvrand::reseed();
    oil_paint_filter(src.data(), second.data(), w, h, w * 4, w * 4, 0.09f, &brush, 1);
    EXPECT_EQ(first, second) << "the same stream position paints the same strokes";
    lvrand::reseed();
}

TEST(OilPaint, FullPaintBrushesLeaveOnlySourceColours)
{
    const int w = 6, h = 5;
    auto src = oilPicture(w, h);
    auto brushPx = brushPixels(60, 60, 0);
    image_t brushes[2] = {{brushPx.data(), 60, 60, 240}, {brushPx.data(), 40, 60, 240}};
    std::vector<uint8_t> dst(src.size(), 0);
    oil_paint_filter(src.data(), dst.data(), w, h, w * 4, w * 4, 0.2f, brushes, 2);
    for (size_t p = 0; p < dst.size(); p += 4) {
        bool found = false;
        for (size_t q = 0; q < src.size() && !found; q += 4)
            found = dst[p + 1] == src[q + 1] && dst[p + 2] == src[q + 2] && dst[p + 3] == src[q + 3];
        ASSERT_TRUE(found) << "pixel " << p / 4 << " is not a stroke of a source colour";
    }
    lvrand::reseed();
}

// A preview's painting on its sampled grid only: the same bytes there as the whole painting, from
// the same random draws (the stream ends in the same place), with brushes that mix, paint and
// leave, for steps that differ along x and y.
TEST(OilPaint, SampledPaintingHasThePaintingsBytesOnItsGrid)
{
    const int w = 157, h = 93;
    const auto src = oilPicture(w, h);
    const TwoBrushes two;
    const image_t* brushes = two.brushes;
    struct Steps { int sx, sy; };
    for (const Steps s : {Steps{2, 2}, Steps{5, 3}, Steps{10, 10}, Steps{1, 4}}) {
        for (float scale : {1.0f, 2.6f}) {
            std::vector<uint8_t> whole(src.size(), 0), grid(src.size(), 0);
            lvrand::reseed(3);
            oil_paint_filter(src.data(), whole.data(), w, h, w * 4, w * 4, scale, brushes, 2);
            const int32_t next = lvrand::rand();
            lvrand::reseed(3);
            oil_paint_filter_sampled(src.data(), grid.data(), w, h, w * 4, w * 4, scale, brushes, 2, s.sx, s.sy);
            EXPECT_EQ(lvrand::rand(), next);
            for (int y = 0; y < h; y += s.sy)
                for (int x = 0; x < w; x += s.sx)
                    for (int k = 0; k < 4; ++k) {
                        const size_t i = (size_t(y) * w + x) * 4 + size_t(k);
                        ASSERT_EQ(grid[i], whole[i]) << "step " << s.sx << "x" << s.sy << " scale " << scale << " at " << x << "," << y;
                    }
        }
    }
}

// Wide brushes take an eight-pixel path: every brush byte from 0 to 255, on rows clipped at
// either edge and of lengths that leave a tail, against the stamp rule pixel by pixel.
TEST(OilPaint, WideStampsFollowTheStampRule)
{
    const int bw = 37, bh = 7, dw = 50, dh = 9;
    std::vector<uint8_t> brush(size_t(bw) * bh * 4);
    for (size_t i = 0; i < brush.size(); ++i) brush[i] = uint8_t((i * 7 + i / 4) % 256);
    for (const int left : {-5, 0, 3, 20}) {
        std::vector<uint8_t> dst = oilPicture(dw, dh), expected = dst;
        const uint8_t colour[3] = {200, 7, 131};
        for (int i = 0; i < bh; ++i)
            for (int l = 0; l < bw; ++l) {
                const int x = left + l, y = i - 1;
                if (x < 0 || x >= dw || y < 0 || y >= dh) continue;
                const unsigned m = brush[(size_t(i) * bw + l) * 4 + 1];
                uint8_t* d = expected.data() + (size_t(y) * dw + x) * 4;
                for (int k = 0; k < 3; ++k)
                    if (m <= 10)
                        d[k + 1] = colour[k];
                    else if (m < 245)
                        d[k + 1] = uint8_t((m * d[k + 1] + (255 - m) * colour[k]) >> 8);
            }
        draw_image(brush.data(), dst.data(), bw, bh, dw, dh, bw * 4, dw * 4, left, -1, colour[0], colour[1], colour[2]);
        EXPECT_EQ(dst, expected) << "brush at x " << left;
    }
}

// The strokes overlap and the later one wins: paintings whose strokes cross many bands of rows
// keep the bytes of the painter that stamped them one after another (hashes of its output).
TEST(OilPaint, OverlappingStrokesKeepTheirOrder)
{
    const int w = 157, h = 93;
    const auto src = oilPicture(w, h);
    const TwoBrushes two;
    const image_t* brushes = two.brushes;
    struct Case { float scale; uint64_t hash; };
    for (const Case c : {Case{1.0f, 15508816241602781160ull}, Case{2.6f, 3971180851185714532ull},
                         Case{7.5f, 17327984653471837995ull}}) {
        std::vector<uint8_t> out(src.size(), 0);
        lvrand::reseed(3);
        oil_paint_filter(src.data(), out.data(), w, h, w * 4, w * 4, c.scale, brushes, 2);
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t b : out) hash = (hash ^ b) * 1099511628211ull;
        EXPECT_EQ(hash, c.hash) << "scale " << c.scale;
    }
    lvrand::reseed();
}
