#include "Graphics/BitmapContext.h"
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
ImagePtr solid(int w, int h, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = a; px[i + 1] = r; px[i + 2] = g; px[i + 3] = b;
    }
    return Image::fromPixels(std::move(px), w, h);
}
}

TEST(BitmapContext, MakesZeroedArgbBitmaps)
{
    auto ctx = CreateARGBBitmapContext(3, 2);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->bytesPerRow(), 12);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(ctx->data()[i], 0);
    std::free(ctx->data());
    EXPECT_FALSE(CreateARGBBitmapContext(0, 5));
}

TEST(BitmapContext, DrawsScaledAndClippedKeepingUniformColour)
{
    auto ctx = CreateARGBBitmapContext(10, 10);
    ctx->drawImage(*solid(3, 7, 255, 10, 20, 30), QRectF(-2, 4, 20, 20));
    const uint8_t* p = ctx->data();
    EXPECT_EQ(p[(3 * 10 + 5) * 4], 0);          // above the rectangle: untouched
    const uint8_t* q = p + (6 * 10 + 5) * 4;     // inside
    EXPECT_EQ(q[0], 255);
    EXPECT_EQ(q[1], 10);
    EXPECT_EQ(q[2], 20);
    EXPECT_EQ(q[3], 30);
    std::free(ctx->data());
}

TEST(BitmapContext, ShrinkingAveragesAndHalfTransparentBlendsOver)
{
    // Two columns, black and white, shrunk to one pixel average to mid grey.
    std::vector<uint8_t> px = {255, 0, 0, 0, 255, 255, 255, 255};
    auto img = Image::fromPixels(px, 2, 1);
    auto out = resampleARGB(img->data(), 2, 1, 1, 1);
    EXPECT_NEAR(out[1], 128, 1);
    auto ctx = CreateARGBBitmapContext(1, 1);
    ctx->fillRect(QRectF(0, 0, 1, 1), 255, 200, 200, 200);
    ctx->drawImage(*solid(1, 1, 128, 0, 0, 128), QRectF(0, 0, 1, 1));
    EXPECT_EQ(ctx->data()[0], 255);
    EXPECT_NEAR(ctx->data()[1], 100, 1);
    EXPECT_NEAR(ctx->data()[3], 228, 1);
    std::free(ctx->data());
}

TEST(Image, CopiesWithOtherPropertiesShareThePixels)
{
    ImagePtr img = Image::fromPixels(std::vector<uint8_t>(16, 7), 2, 2);
    ImagePtr tagged = img->withProperties({{"Orientation", 1}});
    ImagePtr half = tagged->withPointSize(QSizeF(1, 1));
    EXPECT_EQ(tagged->data(), img->data());
    EXPECT_EQ(half->data(), img->data());
    EXPECT_TRUE(img->properties().isEmpty());
    EXPECT_EQ(half->properties().value("Orientation").toInt(), 1);
    EXPECT_EQ(half->size(), QSizeF(1, 1));
}
