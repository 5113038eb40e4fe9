#include "UI/ImageConversion.h"
#include "UI/SkinImage.h"
#include "Graphics/ImageFile.h"
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <QPainter>
#include <gtest/gtest.h>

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

namespace {
// An 8 × 4 BMP of 8-bit palette indices, run-length encoded (as ImageMagick writes them): rows
// bottom up, the bottom row red, the others blue, with a green run of two on the top row.
QByteArray rle8Bmp()
{
    auto le = [](QByteArray& b, quint32 v, int n) {
        for (int i = 0; i < n; ++i) b += char(v >> (8 * i));
    };
    QByteArray data;
    data += QByteArray("\x08\x00\x00\x00", 4);             // bottom row: eight reds, end of line
    for (int row = 1; row < 3; ++row) data += QByteArray("\x08\x01\x00\x00", 4);
    data += QByteArray("\x02\x01\x02\x02\x04\x01\x00\x01", 8); // top row: 2 blue, 2 green, 4 blue; end
    const QByteArray palette("\x00\x00\xff\x00\xff\x00\x00\x00\x00\xff\x00\x00", 12); // B, G, R, 0 each
    QByteArray b("BM");
    le(b, 14 + 40 + 12 + quint32(data.size()), 4);
    le(b, 0, 4);
    le(b, 14 + 40 + 12, 4);
    for (quint32 v : {40u, 8u, 4u}) le(b, v, 4);
    le(b, 1, 2);
    le(b, 8, 2);
    for (quint32 v : {1u, quint32(data.size()), 2835u, 2835u, 3u, 0u}) le(b, v, 4);
    return b + palette + data;
}
} // namespace

// OpenImageIO refuses this valid file; with Qt's reader installed as the fallback it opens.
TEST(ImageConversion, RunLengthEncodedBmpOpensThroughTheFallbackReader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rle.bmp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rle8Bmp());
    f.close();
    ImageConversion::installBmpFallbackReader();
    const ImageFileContents probed = probeImageFile(path);
    EXPECT_EQ(probed.problem, ImageFileProblem::None) << probed.error.toStdString();
    EXPECT_EQ(QSize(probed.storedWidth, probed.storedHeight), QSize(8, 4));
    const ImageFileContents read = readImageFileContents(path);
    ASSERT_TRUE(read.image) << read.error.toStdString();
    ASSERT_EQ(QSize(read.image->pixelWidth(), read.image->pixelHeight()), QSize(8, 4));
    EXPECT_EQ(read.typeIdentifier, "com.microsoft.bmp");
    auto at = [&](int x, int y) {
        const uint8_t* p = read.image->data() + (size_t(y) * 8 + x) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 3), (std::array<int, 4>{255, 255, 0, 0}));
    EXPECT_EQ(at(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(2, 0), (std::array<int, 4>{255, 0, 255, 0}));
    EXPECT_EQ(at(7, 0), (std::array<int, 4>{255, 0, 0, 255}));
}
