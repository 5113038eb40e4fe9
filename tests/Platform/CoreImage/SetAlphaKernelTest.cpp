/*
 * Checks that the kernel swaps a pixel's alpha and rescales its premultiplied colour to match,
 * both on an image and on a single pixel.
 */
#include "CoreImage/CIContext.h"
#include "CoreImage/SetAlphaKernel.h"
#include <gtest/gtest.h>

TEST(SetAlphaKernel, ReplacesOpacityAndKeepsColourAndExtent)
{
    SetAlphaKernel::registerOnce();
    // A repeated registration must be harmless.
    SetAlphaKernel::registerOnce();
    CIKernelPtr k = CIKernel::kernelWithName("SetAlpha");
    ASSERT_TRUE(k);
    // Half-transparent red and a fully transparent pixel.
    std::vector<uint8_t> px = {128, 128, 0, 0, 0, 0, 0, 0};
    CIImagePtr in = CIImage::imageWithImage(Image::fromPixels(px, 2, 1));
    CIImagePtr out = k->applyWithExtent(in->extent(), {in}, {1.0f});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), in->extent());
    ImagePtr bytes = CIContext().createImage(out, out->extent());
    ASSERT_TRUE(bytes);
    // Red 128 / 128 is full strength, so it becomes 255; the transparent pixel has no colour and
    // turns opaque black.
    EXPECT_EQ(bytes->pixels(), (std::vector<uint8_t>{255, 255, 0, 0, 255, 0, 0, 0}));

    CIPixel half = SetAlphaKernel::apply({0.5f, 0.25f, 0, 1}, 0.5f);
    EXPECT_FLOAT_EQ(half.a, 0.5f);
    EXPECT_FLOAT_EQ(half.r, 0.25f);
    EXPECT_FLOAT_EQ(half.g, 0.125f);
}
