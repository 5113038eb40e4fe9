/*
 * Checks the scale-down code at three levels: the size rule alone, a whole image, and the
 * row-by-row averaging underneath. The size rule is tested at a cap of 32 million pixels, while
 * the image test uses a cap of 5000 to stay small. The last test feeds random pixels to the scaler
 * in bands of rows and compares the result with a brute-force average computed in doubles.
 */
#include "Graphics/ImageScaleDown.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kCap = 32000000.0;

TEST(ImageScaleDown, SizesAroundTheCap)
{
    struct Case { int w, h; bool scaled; int sw, sh; };
    // The expected sizes fit this rule: the longer side is floor(sqrt(long / short × cap)) − 1,
    // and the other side follows from the ratio. For 10000 × 8000, sqrt(1.25 × 32000000) is
    // 6324.6, giving 6323, and 6323 × 0.8 rounds down to 5058.
    const Case cases[] = {
        {8000, 4000, false, 8000, 4000}, // exactly the cap
        {8001, 4000, true, 7999, 3999},
        {4000, 8001, true, 3999, 7999},
        {10000, 8000, true, 6323, 5058},
        {6000, 6000, true, 5655, 5655},
        {100, 100, false, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(imageNeedsScaleDown(c.w, c.h, kCap), c.scaled);
        const QSize s = scaledDownImageSize(c.w, c.h, kCap);
        EXPECT_EQ(s, QSize(c.sw, c.sh));
        EXPECT_LE(double(s.width()) * s.height(), kCap);
    }
}

TEST(ImageScaleDown, ScalesThePixelsAndKeepsTheProperties)
{
    // The same computation at a small cap keeps the pictures small.
    std::vector<uint8_t> px(101 * 50 * 4, 0);
    // One flat opaque colour, so averaging must return exactly 200 whatever the weights are.
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 200;
    ImagePtr img = Image::fromPixels(px, 101, 50)->withProperties({{"Depth", 8}});
    ImagePtr small = scaleDownImage(img, 5000);
    ASSERT_TRUE(small);
    EXPECT_EQ(QSize(small->pixelWidth(), small->pixelHeight()), scaledDownImageSize(101, 50, 5000));
    EXPECT_EQ(small->pixelWidth(), 99); // floor(sqrt(101 / 50 × 5000)) − 1
    EXPECT_EQ(small->properties().value("Depth").toInt(), 8);
    EXPECT_EQ(small->data()[1], 200);
    // Under the cap the same pointer comes back, not a copy.
    EXPECT_EQ(scaleDownImage(img, 1e9), img);
    EXPECT_FALSE(scaleDownImage(nullptr, 5000));
}

} // namespace

namespace {

// The exact area average of the source under each output pixel, the slow obvious way.
std::vector<double> areaAverage(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh)
{
    std::vector<double> out(size_t(dw) * dh * 4, 0.0);
    const double rx = double(sw) / dw, ry = double(sh) / dh;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int sy = 0; sy < sh; ++sy)
                for (int sx = 0; sx < sw; ++sx) {
                    // Overlap of source column sx with the span of output column x; the outer max
                    // turns a miss into zero. For 37 to 10, rx is 3.7 and x = 1 covers 3.7 to 7.4:
                    // column 3 weighs 0.3, columns 4 to 6 weigh 1, column 7 weighs 0.4.
                    const double wx = std::max(0.0, std::min(sx + 1.0, (x + 1) * rx) - std::max(double(sx), x * rx));
                    const double wy = std::max(0.0, std::min(sy + 1.0, (y + 1) * ry) - std::max(double(sy), y * ry));
                    for (int c = 0; c < 4; ++c)
                        out[(size_t(y) * dw + x) * 4 + c] += wx * wy * src[(size_t(sy) * sw + sx) * 4 + c] / (rx * ry);
                }
    return out;
}

TEST(ImageScaleDown, RowsArrivingInBandsAverageLikeTheWholePicture)
{
    struct Case { int sw, sh, dw, dh, band; };
    for (const Case& c : {Case{37, 23, 10, 7, 5}, Case{40, 40, 39, 39, 1}, Case{64, 9, 64, 3, 64}, Case{11, 13, 1, 1, 4}}) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        std::vector<uint8_t> src(size_t(c.sw) * c.sh * 4);
        uint32_t seed = 9;
        for (size_t i = 0; i < src.size(); i += 4) {
            seed = seed * 1103515245u + 12345u;
            const uint8_t a = uint8_t(seed >> 24);
            src[i] = a;
            // The modulus keeps each colour at or below its alpha; with alpha 0 it is 1, so the
            // colour is 0.
            for (int k = 1; k < 4; ++k) src[i + k] = uint8_t((seed >> (k * 5)) % (a + 1u)); // premultiplied
        }
        ScaleDownRows scaler(c.sw, c.sh, c.dw, c.dh);
        // The last band may be short: 23 rows in fives end with 3.
        for (int y = 0; y < c.sh; y += c.band)
            scaler.addRows(src.data() + size_t(y) * c.sw * 4, std::min(c.band, c.sh - y));
        ASSERT_TRUE(scaler.isComplete());
        const std::vector<uint8_t> got = scaler.takePixels();
        const std::vector<double> want = areaAverage(src, c.sw, c.sh, c.dw, c.dh);
        ASSERT_EQ(got.size(), want.size());
        double worst = 0;
        for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
        // One level of slack covers rounding to bytes.
        EXPECT_LE(worst, 1.0);
        for (size_t i = 0; i < got.size(); i += 4)
            for (int k = 1; k < 4; ++k) EXPECT_LE(got[i + k], got[i]);
    }
}

} // namespace
