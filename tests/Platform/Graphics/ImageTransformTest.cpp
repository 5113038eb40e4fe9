/*
 * Checks turning, mirroring and cropping of images. Quarter turns must move whole pixels
 * unchanged, so they are compared bit for bit with a slow reference that performs each step
 * separately. Turns by other angles blend pixels, so that test looks at the bounding size, the
 * centre, the corners and the edge alpha instead. The last test covers crops and angles that leave
 * no picture.
 */
#include "Graphics/ImageTransform.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {
// The fixed seed gives the same picture on every run. Colours may exceed their alpha here, which
// does no harm where pixels are only moved.
ImagePtr noise(int w, int h, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (auto& b : px) b = uint8_t(rng());
    return Image::fromPixels(std::move(px), w, h);
}

// Reads the four bytes as one value so that a single comparison covers all channels. The
// coordinates are not checked and must lie inside the image.
uint32_t at(const Image& img, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, img.data() + (size_t(y) * img.pixelWidth() + x) * 4, 4);
    return v;
}

bool samePixels(const Image& a, const Image& b)
{
    // The sizes are compared first, so memcmp runs only when both buffers have the same length.
    return a.pixelWidth() == b.pixelWidth() && a.pixelHeight() == b.pixelHeight() &&
           std::memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

// The obvious form: mirror, then turn clockwise a quarter at a time, then cut the rectangle.
std::vector<uint32_t> reference(const Image& src, int turns, bool fh, bool fv, QRect crop, QSize& size)
{
    int w = src.pixelWidth(), h = src.pixelHeight();
    std::vector<uint32_t> cur(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) cur[size_t(y) * w + x] = at(src, fh ? w - 1 - x : x, fv ? h - 1 - y : y);
    for (int t = 0; t < turns; ++t) {
        std::vector<uint32_t> next(cur.size());
        // Clockwise: the new picture is h wide; new (u, v) comes from old (v, h − 1 − u).
        for (int v = 0; v < w; ++v)
            for (int u = 0; u < h; ++u) next[size_t(v) * h + u] = cur[size_t(h - 1 - u) * w + v];
        cur.swap(next);
        // A quarter turn exchanges the sides, and the next turn and the crop both work in the new
        // ones.
        std::swap(w, h);
    }
    // An empty rectangle means no crop. The rectangle is in the coordinates of the turned picture,
    // so it can be cut only after the turns.
    if (crop.isEmpty()) crop = QRect(0, 0, w, h);
    crop = crop.intersected(QRect(0, 0, w, h));
    size = crop.size();
    std::vector<uint32_t> out;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
    for (int y = crop.top(); y <= crop.bottom(); ++y)
        for (int x = crop.left(); x <= crop.right(); ++x) out.push_back(cur[size_t(y) * w + x]);
    return out;
}
}

TEST(ImageTransform, QuarterTurnsAndMirrorsMatchTheObviousFormWithAndWithoutACrop)
{
    const ImagePtr src = noise(7, 5);
    for (int turns = 0; turns < 4; ++turns)
        for (int m = 0; m < 4; ++m)
            for (bool cropped : {false, true}) {
                ImageTransformGeometry g;
                g.angle = turns * 90 - (turns == 3 ? 360 : 0); // −90 is the same as 270
                // The two bits of m give no mirror, horizontal, vertical, and both.
                g.flipHorizontal = m & 1;
                g.flipVertical = m & 2;
                const QSize t = ImageTransform::turnedSize(QSize(7, 5), g.angle);
                QRect crop;
                if (cropped) {
                    // A rectangle from the centre that also reaches past the right edge.
                    g.cropFromCentre = QRectF(-1, -2, t.width(), 3);
                    // Moves the crop from centre-based to top-left coordinates. Unturned, 7 × 5
                    // has its centre at (3.5, 2.5), so the corner is round(2.5) = 3 and round(0.5)
                    // = 1; the 7 × 3 rectangle is then cut to 4 × 3 at the right edge.
                    crop = QRect(int(std::round(-1 + t.width() / 2.0)), int(std::round(-2 + t.height() / 2.0)), t.width(), 3);
                }
                QSize refSize;
                const auto ref = reference(*src, turns, g.flipHorizontal, g.flipVertical, crop, refSize);
                const ImagePtr out = ImageTransform::apply(*src, g);
                ASSERT_NE(out, nullptr);
                // The sizes must agree before the loop below, which indexes both pictures by the
                // reference width.
                ASSERT_EQ(QSize(out->pixelWidth(), out->pixelHeight()), refSize) << turns << " " << m << " " << cropped;
                for (int i = 0; i < refSize.width() * refSize.height(); ++i)
                    ASSERT_EQ(at(*out, i % refSize.width(), i / refSize.width()), ref[size_t(i)]) << turns << " " << m;
            }
}

TEST(ImageTransform, FourTurnsAndTwoMirrorsGiveThePictureBack)
{
    const ImagePtr src = noise(13, 9, 3);
    ImagePtr p = src;
    // The sides differ, 13 and 9, so a turn that failed to exchange them would show.
    for (int i = 0; i < 4; ++i) p = ImageTransform::rotateQuarter(*p, true);
    EXPECT_TRUE(samePixels(*p, *src));
    p = ImageTransform::rotateQuarter(*ImageTransform::rotateQuarter(*src, false), true);
    EXPECT_TRUE(samePixels(*p, *src));
    for (bool horizontal : {true, false}) {
        p = ImageTransform::flip(*ImageTransform::flip(*src, horizontal), horizontal);
        EXPECT_TRUE(samePixels(*p, *src));
    }
    const ImagePtr turned = ImageTransform::rotateQuarter(*src, true);
    EXPECT_EQ(turned->pixelWidth(), 9);
    EXPECT_EQ(turned->pixelHeight(), 13);
    // The top-left pixel goes to the top-right corner on a clockwise turn.
    EXPECT_EQ(at(*turned, 8, 0), at(*src, 0, 0));
}

TEST(ImageTransform, AnyAngleTakesTheBoundingBoxAndLeavesTheUncoveredCornersTransparent)
{
    std::vector<uint8_t> px(size_t(20) * 20 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 1] = 200;
        px[i + 2] = 100;
        px[i + 3] = 50;
    }
    const ImagePtr square = Image::fromPixels(std::move(px), 20, 20);
    ImageTransformGeometry g;
    g.angle = 45;
    const ImagePtr out = ImageTransform::apply(*square, g);
    ASSERT_NE(out, nullptr);
    // The diagonal of a 20 pixel square is 28.28, which gives 28.
    EXPECT_EQ(out->pixelWidth(), 28);
    EXPECT_EQ(out->pixelHeight(), 28);
    // The middle keeps its colour; the four corners hold nothing, not even black.
    EXPECT_EQ(at(*out, 14, 14), at(*square, 10, 10));
    for (QPoint c : {QPoint(0, 0), QPoint(27, 0), QPoint(0, 27), QPoint(27, 27)}) EXPECT_EQ(at(*out, c.x(), c.y()), 0u);
    // Along the turned edges the picture fades out smoothly, never a colour brighter than its alpha.
    bool partial = false;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x) {
            const uint8_t* p = out->data() + (size_t(y) * 28 + x) * 4;
            partial |= p[0] > 0 && p[0] < 255;
            for (int ch = 1; ch < 4; ++ch) ASSERT_LE(p[ch], p[0]) << x << "," << y;
        }
    // Without this, a hard edge with only full and zero alpha would pass the loop above.
    EXPECT_TRUE(partial);
}

TEST(ImageTransform, CropsOutsideThePictureOrEmptyGiveNothing)
{
    const ImagePtr src = noise(10, 8);
    ImageTransformGeometry g;
    // The centre of the 10 × 8 picture is (5, 4), so this crop starts at x = 105, well past the
    // right edge.
    g.cropFromCentre = QRectF(100, 100, 20, 20);
    EXPECT_EQ(ImageTransform::apply(*src, g), nullptr);
    g.cropFromCentre = QRectF(-3, -3, 0.5, 10);
    EXPECT_EQ(ImageTransform::apply(*src, g), nullptr);
    // These edges are far outside the range of int, yet the crop must still come down to the whole
    // picture.
    g.cropFromCentre = QRectF(-1e12, -1e12, 2e12, 2e12);
    const ImagePtr whole = ImageTransform::apply(*src, g);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(samePixels(*whole, *src));
    // The huge crop from above is still set and was just accepted, so the angle alone causes the
    // failure.
    g.angle = std::nan("");
    EXPECT_EQ(ImageTransform::apply(*src, g), nullptr);
}
