/*
 * Checks the brush-mask arithmetic first on single numbers and then through the named kernels on
 * whole images. Both ways have to follow the same rules: the expected values fit a + b - ab for
 * composing and b × (1 - a) for erasing. Change a formula and both kinds of test need new numbers.
 */
#include "CoreImage/CIContext.h"
#include "CoreImage/MaskKernels.h"
#include <gtest/gtest.h>

// The ring follows 3t² - 2t³ with t = (r1 - d) / (r1 - r0). At d = 15, t is 0.75 and the strength
// 1.6875 - 0.84375 = 0.84375.
TEST(MaskKernels, BrushStrengthFallsSmoothlyBetweenTheRadii)
{
    struct Case {
        float d, expected;
    };
    // r0 = 10, r1 = 30: full strength inside, an S-curve across the ring, nothing beyond.
    for (const Case& c : {Case{0, 1}, {10, 1}, {15, 0.84375f}, {20, 0.5f}, {25, 0.15625f}, {30, 0}, {45, 0}})
        EXPECT_NEAR(MaskKernels::brushStrength(c.d, 10, 30, 1), c.expected, 1e-5) << "distance " << c.d;
    // A hard brush (r0 = r1) is a disc.
    EXPECT_EQ(MaskKernels::brushStrength(7.9f, 8, 8, 1), 1.0f);
    // The edge itself still belongs to the disc.
    EXPECT_EQ(MaskKernels::brushStrength(8.0f, 8, 8, 1), 1.0f);
    EXPECT_EQ(MaskKernels::brushStrength(8.1f, 8, 8, 1), 0.0f);
}

TEST(MaskKernels, ComposeAndEraseKeepTheirContracts)
{
    for (float v : {0.0f, 0.3f, 1.0f}) {
        EXPECT_FLOAT_EQ(MaskKernels::compose(0, v), v);
        EXPECT_FLOAT_EQ(MaskKernels::compose(v, 0), v);
        EXPECT_FLOAT_EQ(MaskKernels::compose(1, v), 1);
        EXPECT_FLOAT_EQ(MaskKernels::erase(0, v), v);
        EXPECT_FLOAT_EQ(MaskKernels::erase(1, v), 0);
    }
    EXPECT_FLOAT_EQ(MaskKernels::erase(0.5f, 1), 0.5f);
    EXPECT_LT(MaskKernels::erase(0.6f, 0.8f), MaskKernels::erase(0.2f, 0.8f));
}

TEST(MaskKernels, KernelsRunThroughTheImageGraph)
{
    // Must come before the lookups, which find kernels by name.
    MaskKernels::registerOnce();
    CIKernelPtr brush = CIKernel::kernelWithName("RadialBrush");
    CIKernelPtr compose = CIKernel::kernelWithName("ComposeTwoMasks");
    CIKernelPtr erase = CIKernel::kernelWithName("EraseFilter");
    ASSERT_TRUE(brush && compose && erase);
    // A dab of outer radius 2 about (2, 2) at opacity 0.5: white premultiplied, half strength at the centre.
    const QRectF square(0, 0, 4, 4);
    CIImagePtr dab = brush->applyWithExtent(square, {MaskKernels::constantColorImage({1, 1, 1, 1})},
                                            {2, 2, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2, 0.5f, 1});
    std::vector<float> px = renderToBuffer(*dab, {0, 0, 4, 4});
    const float* centre = &px[(1 * 4 + 1) * 4]; // pixel (1, 1): centre 0.707 from (2, 2)
    EXPECT_NEAR(centre[3], 0.5f, 1e-5);
    // White premultiplied by alpha has colour equal to alpha.
    EXPECT_NEAR(centre[1], centre[3], 1e-6);

    CIImagePtr grey = MaskKernels::constantColorImage(MaskKernels::grey(0.8f))->imageByCroppingToRect(square);
    std::vector<float> erased = renderToBuffer(*erase->applyWithExtent(square, {dab, grey}, {}), {1, 1, 1, 1});
    // 0.8 × (1 - 0.5) = 0.4, held in the colour channels of an opaque pixel.
    EXPECT_NEAR(erased[1], 0.4f, 1e-5);
    EXPECT_FLOAT_EQ(erased[3], 1.0f);
    std::vector<float> composed = renderToBuffer(*compose->applyWithExtent(square, {dab, grey}, {}), {1, 1, 1, 1});
    // 0.5 + 0.8 - 0.5 × 0.8 = 0.9.
    EXPECT_NEAR(composed[1], 0.9f, 1e-5);
}
