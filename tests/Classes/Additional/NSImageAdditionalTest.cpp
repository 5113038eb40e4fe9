/*
 * Runs the picture helpers on small pictures built byte by byte, so that expected sizes and pixels
 * can be worked out by hand. A pixel is four bytes in the order alpha, red, green, blue, with the
 * top row first; hence index 0 is alpha and 1 is red throughout. The tests go from computing sizes
 * to drawing into them, then to trimming, conversion from Core Image pictures and saving. PNG and
 * TIFF files are read back directly through OpenImageIO, so their raw channel values can be
 * compared with the source bytes.
 */
#include "Additional/NSImageAdditional.h"
#include "CoreImage/CIContext.h"
#include "Foundation/ScreenInfo.h"
#include "Graphics/ImageFile.h"
#include <OpenImageIO/imageio.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ImagePtr solidImage(int w, int h, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {a, r, g, b});
    return Image::fromPixels(std::move(px), w, h);
}

// Pixel (3, 2) of a picture 4 wide starts at byte (2 × 4 + 3) × 4 = 44. The coordinates are not
// checked, so they must lie inside the picture.
const uint8_t* pixelAt(const ImagePtr& img, int x, int yTopDown)
{
    return img->data() + (size_t(yTopDown) * img->pixelWidth() + x) * 4;
}

} // namespace

TEST(NSImageAdditional, FitAndCoverSizes)
{
    // Fitting takes the smaller of the two side ratios: 1000 × 500 in 800 × 300 gives 0.8 and 0.6,
    // so 600 × 300. It also enlarges, as 500 × 500 in 800 × 600 becomes 600 × 600.
    struct Case {
        QSizeF picture, box, fit;
    } fits[] = {
        {{4000, 3000}, {2048, 2048}, {2048, 1536}}, {{3000, 4000}, {2048, 2048}, {1536, 2048}},
        {{500, 500}, {800, 600}, {600, 600}},       {{1000, 500}, {800, 600}, {800, 400}},
        {{1000, 500}, {800, 300}, {600, 300}},
    };
    for (const Case& c : fits) EXPECT_EQ(NSImageAdditional::scaledSizeToFitSize(c.picture, c.box), c.fit);
    // Covering takes the larger ratio: 0.8 and 1.2 give 1.2, so the width of 1200 runs over the
    // box.
    EXPECT_EQ(NSImageAdditional::scaledSizeToCoverSize(QSizeF(1000, 500), QSizeF(800, 600)), QSizeF(1200, 600));
    EXPECT_EQ(NSImageAdditional::scaledSizeToCoverSize(QSizeF(500, 1000), QSizeF(800, 600)), QSizeF(800, 1600));
    // The ratio is kept in single precision: 3 / 7 × 700 is not exactly 300.
    QSizeF odd = NSImageAdditional::scaledSizeToFitSize(QSizeF(700, 300), QSizeF(700, 700));
    // The expected height goes through float as well; a plain 300 would not compare equal.
    EXPECT_EQ(odd.height(), double(float(300.0 / 700.0)) * 700);

    // The picture's pixel size decides fitting, its size in points covering.
    ImagePtr retina = solidImage(40, 20, 255, 0, 0, 0)->withPointSize(QSizeF(20, 20));
    // 40 × 20 pixels are twice as wide as high and give 10 × 5, while the 20 × 20 points used for
    // covering are square and give 10 × 10.
    EXPECT_EQ(NSImageAdditional::scaledSizeToFitSize(retina, QSizeF(10, 10)), QSizeF(10, 5));
    EXPECT_EQ(NSImageAdditional::scaledSizeToCoverSize(retina, QSizeF(10, 8)), QSizeF(10, 10));
}

TEST(NSImageAdditional, CoverImagePlacesByAlignment)
{
    // 10 × 5: left half red, right half blue; covering 4 × 4 scales it to 8 × 4.
    std::vector<uint8_t> px;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x) px.insert(px.end(), {255, uint8_t(x < 5 ? 255 : 0), 0, uint8_t(x < 5 ? 0 : 255)});
    ImagePtr img = Image::fromPixels(px, 10, 5);
    struct Case {
        int align;
        uint8_t leftRed, rightRed;
    } cases[] = {
        {NSImageAdditional::kAlignCenter, 255, 0},     // columns 2..5 of 8: red, red | blue, blue
        {NSImageAdditional::kAlignLeft, 255, 255},     // columns 0..3: all red
        {NSImageAdditional::kAlignRight, 0, 0},        // columns 4..7: all blue
        {NSImageAdditional::kAlignBottomLeft, 255, 255},
        {42, 255, 255},                                // unknown: bottom left
    };
    // Only 4 of the 8 scaled columns fit, so the alignment decides which are kept. Columns 0 and 3
    // of the result are sampled: centred, these are columns 2 (red) and 5 (blue) of the scaled
    // picture.
    for (const Case& c : cases) {
        ImagePtr out = NSImageAdditional::scaledImageToCoverSize(img, QSizeF(4, 4), 1, false, c.align);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixelWidth(), 4);
        EXPECT_EQ(out->pixelHeight(), 4);
        EXPECT_EQ(pixelAt(out, 0, 2)[1], c.leftRed) << "align " << c.align;
        EXPECT_EQ(pixelAt(out, 3, 2)[1], c.rightRed) << "align " << c.align;
        EXPECT_EQ(pixelAt(out, 0, 2)[0], 255);
    }
    // With a box the border is black; the short form rounds the size.
    ImagePtr boxed = NSImageAdditional::scaledImageToCoverSize(img, QSizeF(4, 4), 1, true);
    // Without the box this corner would be red; red 0 with alpha 255 means that the border was
    // painted over it.
    EXPECT_EQ(pixelAt(boxed, 0, 0)[1], 0);
    EXPECT_EQ(pixelAt(boxed, 0, 0)[0], 255);
    // 3.6 is rounded up and 4.4 down, so both sides come to 4.
    ImagePtr rounded = NSImageAdditional::scaledImageToCoverSize(img, QSizeF(3.6, 4.4));
    EXPECT_EQ(rounded->pixelWidth(), 4);
    EXPECT_EQ(rounded->pixelHeight(), 4);
}

TEST(NSImageAdditional, FitImageCentresAndBoxes)
{
    ImagePtr red = solidImage(4, 2, 255, 255, 0, 0);
    // The factor is 8 / 4 = 2, and the 4 rows left over are split evenly above and below the
    // picture.
    ImagePtr fit = NSImageAdditional::scaledImageToFitSize(red, QSizeF(8, 8), 1, true);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->pixelWidth(), 8);
    // Fitted to 8 × 4 at rows 2..5: outline black, inside red, outside transparent.
    EXPECT_EQ(pixelAt(fit, 0, 0)[0], 0);
    EXPECT_EQ(pixelAt(fit, 0, 2)[0], 255);
    EXPECT_EQ(pixelAt(fit, 0, 2)[1], 0);
    EXPECT_EQ(pixelAt(fit, 3, 3)[1], 255);
    ImagePtr plain = NSImageAdditional::scaledImageToFitSize(red, QSizeF(8, 8));
    // The same pixel that was black with the box keeps its red without it.
    EXPECT_EQ(pixelAt(plain, 0, 2)[1], 255);
}

TEST(NSImageAdditional, BlackTest)
{
    // Alpha plays no part: transparent and opaque pictures both count as black when their colour
    // bytes are zero.
    EXPECT_TRUE(NSImageAdditional::isBlackColorImage(solidImage(3, 2, 0, 0, 0, 0)));
    EXPECT_TRUE(NSImageAdditional::isBlackColorImage(solidImage(3, 2, 255, 0, 0, 0)));
    std::vector<uint8_t> px(3 * 2 * 4, 0);
    // Byte 5 × 4 + 3 = 23 is the last of 24, so the test has to look through to the very end to
    // find it.
    px[5 * 4 + 3] = 1; // one blue byte in the last pixel
    EXPECT_FALSE(NSImageAdditional::isBlackColorImage(Image::fromPixels(px, 3, 2)));
    EXPECT_FALSE(NSImageAdditional::isBlackColorImage(nullptr));
    // The value wraps round at 256 instead of stopping at 255: 300 - 256 = 44.
    EXPECT_EQ(NSImageAdditional::validatePixelColorValue(300), 44);
}

TEST(NSImageAdditional, TrimmingBorders)
{
    // 4 × 3, top row first; only pixel (1, 1) and (2, 1) are opaque, (3, 0) has alpha 2 (≤ 0.01).
    std::vector<uint8_t> px(4 * 3 * 4, 0);
    // Writes alpha and red; green and blue stay zero, so a pixel given red 0 is black although it
    // is opaque.
    auto set = [&](int x, int y, uint8_t a, uint8_t r) { px[(y * 4 + x) * 4] = a; px[(y * 4 + x) * 4 + 1] = r; };
    set(1, 1, 255, 255);
    set(2, 1, 255, 0);
    set(3, 0, 2, 2);
    ImagePtr img = Image::fromPixels(px, 4, 3);
    QRectF r;
    // Alpha 2 of 255 is about 0.008 and counts as transparent, so the corner pixel does not widen
    // the kept area.
    ImagePtr t = NSImageAdditional::imageByRemovingTransparentAreasWithFinalRect(img, &r);
    ASSERT_TRUE(t);
    EXPECT_EQ(r, QRectF(1, 1, 2, 1));
    EXPECT_EQ(t->pixelWidth(), 2);
    EXPECT_EQ(t->pixels(), (std::vector<uint8_t>{255, 255, 0, 0, 255, 0, 0, 0}));

    // Black trimming keeps (1, 1) and the faint (3, 0): rows 0..1, columns 1..3; y-up origin 1.
    ImagePtr b = NSImageAdditional::imageByRemovingBlackAreasWithFinalRect(img, &r);
    ASSERT_TRUE(b);
    // The black pixel (2, 1) stays because it lies inside the kept rectangle. Two of three rows
    // are kept from the top, so counted upwards the rectangle starts at 3 - 2 = 1.
    EXPECT_EQ(r, QRectF(1, 1, 3, 2));
    // Nothing is left of a wholly black picture: the result is null, and the rectangle, still
    // filled from the call before, is emptied.
    EXPECT_FALSE(NSImageAdditional::imageByRemovingBlackAreasWithFinalRect(solidImage(2, 2, 255, 0, 0, 0), &r));
    EXPECT_TRUE(r.isEmpty());
}

TEST(NSImageAdditional, CoreImageToPicture)
{
    // The scale is shared state, so it is set just for this conversion and put back to 1 for the
    // checks below and the other tests.
    ScreenInfo::setBackingScaleFactor(2);
    CIImagePtr big = CIImage::imageWithImage(solidImage(1001, 751, 255, 10, 20, 30));
    ImagePtr img = NSImageAdditional::initWithCIImage(big, 8, ColorSpaceRef::genericRGB());
    ScreenInfo::setBackingScaleFactor(1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 1001);
    EXPECT_EQ(img->pixelHeight(), 751);
    // The size in points is the pixel size over the scale with the half dropped: 500.5 becomes 500
    // and 375.5 becomes 375. The pixels themselves are not cut.
    EXPECT_EQ(img->size(), QSizeF(500, 375));
    EXPECT_EQ(img->pixels(), solidImage(1001, 751, 255, 10, 20, 30)->pixels());

    // Red, green and blue are equal, so going through a grey colour space can leave the pixels as
    // they were.
    ImagePtr grey = NSImageAdditional::initWithCIImage(CIImage::imageWithImage(solidImage(3, 2, 255, 9, 9, 9)), 16,
                                                       ColorSpaceRef::genericGray());
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->size(), QSizeF(3, 2));
    EXPECT_EQ(grey->pixels(), solidImage(3, 2, 255, 9, 9, 9)->pixels());
    EXPECT_FALSE(NSImageAdditional::initWithCIImage(nullptr, 8, ColorSpaceRef::genericRGB()));

    QVariantMap opts = CIContextAdditional::turnOffColorSpaceConversionFromOptions(
        {{kCIContextUseSoftwareRenderer, true}, {kCIContextWorkingColorSpace, "GenericRGB"}});
    EXPECT_TRUE(opts.value(kCIContextUseSoftwareRenderer).toBool());
    // The key has to be present with a null value. A missing key would read as null too, so its
    // presence is checked first.
    ASSERT_TRUE(opts.contains(kCIContextWorkingColorSpace));
    EXPECT_TRUE(opts.value(kCIContextWorkingColorSpace).isNull());
}

TEST(NSImageAdditional, SavedFilesReadBack)
{
    QTemporaryDir dir;
    // The colours are already multiplied by alpha, so in the second pixel none of them exceeds its
    // alpha of 128.
    std::vector<uint8_t> px = {255, 200, 100, 50, 128, 64, 32, 0};
    ImagePtr img = Image::fromPixels(px, 2, 1);
    for (auto [ext, save] : {std::pair{"png", &NSImageAdditional::savePNGPath}, std::pair{"tiff", &NSImageAdditional::saveTIFFPath}}) {
        QString path = dir.filePath(QString("out.") + ext);
        ASSERT_TRUE(save(img, path)) << ext;
        // Read as premultiplied RGBA straight from the file.
        auto in = OIIO::ImageInput::open(path.toStdString());
        ASSERT_TRUE(in) << ext;
        std::vector<uint8_t> rgba(8);
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, rgba.data()));
        // The file gives RGBA and the source is ARGB, so channel c matches source byte (c + 1) %
        // 4: red 0 to 1, alpha 3 to 0. A difference of 1 is allowed for rounding.
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(rgba[size_t(i * 4 + c)], px[size_t(i * 4 + (c + 1) % 4)], 1) << ext << " pixel " << i << " channel " << c;
    }
    QString jpg = dir.filePath("out.jpg");
    ASSERT_TRUE(NSImageAdditional::saveJPEGPath(solidImage(8, 8, 255, 200, 100, 50), jpg));
    ImagePtr back = readImageFile(jpg);
    ASSERT_TRUE(back);
    // JPEG is lossy, so the colour may be off by up to 3.
    EXPECT_NEAR(pixelAt(back, 4, 4)[1], 200, 3);
    // The folder does not exist, so the save has to report failure instead of creating it.
    EXPECT_FALSE(NSImageAdditional::savePNGPath(img, dir.filePath("missing/out.png")));
    // One PNG, one TIFF and one JPEG; hidden files are listed too, so a leftover from saving would
    // be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary left
}
