#include "UI/ImageConversion.h"
#include "UI/SkinImage.h"
#include <QPainter>
#include <gtest/gtest.h>

// The skins are bundle artwork: point the bundle at the build's copy unless the caller chose one.
static const bool g_bundleSet = [] {
    if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES")) qputenv("LUMIVANE_RESOURCES", LUMIVANE_RESOURCES_DIR);
    return true;
}();

TEST(ImageConversion, RoundTripKeepsPremultipliedPixels)
{
    std::vector<uint8_t> px = {255, 10, 20, 30, 128, 64, 0, 128};
    ImagePtr img = Image::fromPixels(px, 2, 1);
    QImage q = ImageConversion::toQImage(img);
    ASSERT_EQ(q.size(), QSize(2, 1));
    EXPECT_EQ(q.pixel(0, 0), qRgba(10, 20, 30, 255));
    EXPECT_EQ(qAlpha(q.pixel(1, 0)), 128);
    ImagePtr back = ImageConversion::fromQImage(q);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixels(), px);
    EXPECT_TRUE(ImageConversion::toQImage(nullptr).isNull());
    EXPECT_EQ(ImageConversion::fromQImage(QImage()), nullptr);
}

// The largest whole factor that keeps both sides at least the bound; each pixel the rounded mean
// of its block (every pixel of a block of 3 × 3, an even 4 × 4 spread of a larger one); no
// reduction when none fits.
TEST(ImageConversion, ReducedCopyAveragesWholeBlocks)
{
    const int w = 13, h = 7; // factor 3 for a 4 x 2 bound: 4 x 2 pixels, the rest left out
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = 255;
            p[1] = uint8_t(x * 10);
            p[2] = uint8_t(y * 20);
            p[3] = uint8_t((x + y) % 2 ? 255 : 0);
        }
    const ImagePtr img = Image::fromPixels(px, w, h);
    const QImage q = ImageConversion::toQImageReduced(img.get(), QSize(4, 2));
    ASSERT_EQ(q.size(), QSize(4, 2));
    // Block (1, 1) covers x 3..5, y 3..5: red mean 40, green mean 80, blue 4 of 9 at 255.
    EXPECT_EQ(q.pixel(1, 1), qRgba(40, 80, (4 * 255 + 4) / 9, 255));
    EXPECT_EQ(ImageConversion::toQImageReduced(img.get(), QSize(7, 4)).size(), QSize(13, 7));
    // Factor 8 on a 16 x 8 picture: samples at 1, 3, 5, 7 of each block, red = x * 10 -> mean 40.
    std::vector<uint8_t> big(size_t(16) * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = big.data() + (size_t(y) * 16 + x) * 4;
            p[0] = 255;
            p[1] = uint8_t(x * 10);
            p[2] = p[3] = 0;
        }
    const QImage r = ImageConversion::toQImageReduced(Image::fromPixels(big, 16, 8).get(), QSize(2, 1));
    ASSERT_EQ(r.size(), QSize(2, 1));
    EXPECT_EQ(qRed(r.pixel(0, 0)), 40);
    EXPECT_EQ(qRed(r.pixel(1, 0)), 120);
    EXPECT_TRUE(ImageConversion::toQImageReduced(nullptr, QSize(4, 2)).isNull());
}

TEST(SkinImage, NinePartKeepsCornersAndStretchesTheRest)
{
    const QSizeF corner = SkinImage::sizeOf("dialog_left_top");
    ASSERT_EQ(corner, QSizeF(12, 12));
    EXPECT_TRUE(SkinImage::named("no_such_piece").isNull());
    QImage out(100, 60, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    SkinImage::drawNinePart(p, QRectF(0, 0, 100, 60),
                            {"dialog_left_top", "dialog_center_top", "dialog_right_top", "dialog_left_center",
                             "dialog_center_center", "dialog_right_center", "dialog_left_bottom", "dialog_center_bottom",
                             "dialog_right_bottom"});
    p.end();
    EXPECT_EQ(out.pixelColor(50, 30), QColor(0x30, 0x30, 0x30));
    // The border line runs along the top edge and the corners stay round.
    EXPECT_EQ(out.pixelColor(50, 0), QColor(0x4f, 0x4f, 0x4f));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(out.pixel(99, 59)), 0);
}
