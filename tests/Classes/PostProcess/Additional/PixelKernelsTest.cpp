/*
 * Checks blend modes, colour conversions and neighbourhood filters against numbers worked out by
 * hand. The colour tests pass their operands in directly, while the neighbourhood tests read a
 * small bitmap that is refilled before each of them. Edge detection can draw from the shared
 * lvrand stream, so its test reseeds before counting draws and again at the end.
 */
#include "PostProcess/Additional/PixelKernels.h"
#include "Foundation/Random.h"
#include "WorkingBitmapFixture.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

// Equal channels let one number in a table stand for the whole colour.
rgb_t grey(float v)
{
    return {v, v, v};
}

// The default tolerance only absorbs float rounding; a caller passes a wider one where the result
// is less exact.
void expectColour(rgb_t c, float r, float g, float b, float tol = 1e-5f)
{
    EXPECT_NEAR(c.r, r, tol);
    EXPECT_NEAR(c.g, g, tol);
    EXPECT_NEAR(c.b, b, tol);
}

} // namespace

TEST(BlendModes, HandComputedTable)
{
    struct Case {
        const char* name;
        std::function<rgb_t(rgb_t, rgb_t)> blend;
        float a, b, expected;
    };
    // The numbers follow the usual formulas. Soft light with a = 0.5 and b = 0.25 gives 2ab + a²(1
    // − 2b) = 0.25 + 0.125 = 0.375. Linear light with 0.2 and 0.6 gives a + 2b − 1 = 0.4. The rows
    // with b = 0 or b = 1 pin the places where burn, dodge and vivid light would divide by zero.
    const Case cases[] = {
        {"darken", blend_darken, 0.3f, 0.6f, 0.3f},
        {"lighten", blend_lighten, 0.3f, 0.6f, 0.6f},
        {"difference", blend_difference, 0.2f, 0.7f, 0.5f},
        {"add is not clamped", blend_add, 0.7f, 0.6f, 1.3f},
        {"screen", blend_screen, 0.5f, 0.5f, 0.75f},
        {"overlay identity at 0.5", blend_overlay, 0.5f, 0.3f, 0.3f},
        {"overlay dark", blend_overlay, 0.25f, 0.5f, 0.25f},
        {"soft light dark", blend_soft_light, 0.5f, 0.25f, 0.375f},
        {"soft light bright", blend_soft_light, 0.25f, 0.75f, 0.375f},
        {"hard light swaps soft light", blend_hard_light, 0.75f, 0.25f, 0.375f},
        {"hard light2 identity at 0.5", blend_hard_light2, 0.3f, 0.5f, 0.3f},
        {"hard light2 bright", blend_hard_light2, 0.5f, 0.75f, 0.75f},
        {"linear light floor", blend_linear_light, 0.5f, 0.25f, 0.0f},
        {"linear light", blend_linear_light, 0.2f, 0.6f, 0.4f},
        {"linear light ceiling", blend_linear_light, 0.5f, 0.75f, 1.0f},
        {"burn at b = 0", blend_color_burn, 0.9f, 0.0f, 0.0f},
        {"burn", blend_color_burn, 0.75f, 0.5f, 0.5f},
        {"burn floor", blend_color_burn, 0.25f, 0.5f, 0.0f},
        {"dodge at b = 1", blend_color_dodge, 0.1f, 1.0f, 1.0f},
        {"dodge", blend_color_dodge, 0.25f, 0.5f, 0.5f},
        {"dodge ceiling", blend_color_dodge, 0.75f, 0.5f, 1.0f},
        {"vivid at b = 0", blend_vivid_light, 0.9f, 0.0f, 0.0f},
        {"vivid burn half", blend_vivid_light, 0.75f, 0.25f, 0.5f},
        {"vivid at 0.5 keeps a", blend_vivid_light, 0.6f, 0.5f, 0.6f},
        {"vivid at b = 1", blend_vivid_light, 0.1f, 1.0f, 1.0f},
        {"hard mix up", blend_hard_mix, 0.6f, 0.5f, 1.0f},
        {"hard mix down", blend_hard_mix, 0.4f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        // All rows fail inside the same helper, so the trace is what tells which mode was wrong.
        SCOPED_TRACE(c.name);
        expectColour(c.blend(grey(c.a), grey(c.b)), c.expected, c.expected, c.expected);
    }
}

TEST(BlendModes, ChannelsAreIndependentAndAlphaMixes)
{
    // Red takes the dark branch, 2 × 0.5 × 0.1 = 0.1, while green and blue meet a second operand
    // of 0.5 and keep their first.
    expectColour(blend_overlay({0.5f, 0.2f, 0.8f}, {0.1f, 0.5f, 0.5f}), 0.1f, 0.2f, 0.8f);
    // The weight belongs to the first operand: red is 1 × 0.25 + 0 × 0.75 = 0.25.
    expectColour(blend_alpha({1, 0, 0.5f}, {0, 1, 0.5f}, 0.25f), 0.25f, 0.75f, 0.5f);
}

TEST(BlendModes, LuminosityTakesLightnessOfSecondOperand)
{
    // Pure red with the lightness of a mid grey stays (nearly) pure red.
    expectColour(blend_luminocity({1, 0, 0}, grey(0.5f)), 1, 0, 0, 2.0f / 255);
    // A grey first operand has no hue: the result is the second operand's grey.
    expectColour(blend_luminocity(grey(0.2f), grey(0.8f)), 0.8f, 0.8f, 0.8f, 2.0f / 255);
}

TEST(Smoothstep, EdgesAndMiddle)
{
    // The edges come first and the position last. Both ends must be exact, and a position below
    // the lower edge must be held at 0. The middle is 3 × 0.25 − 2 × 0.125 = 0.5.
    EXPECT_EQ(smoothstep(0, 1.6, 1.6), 1.0);
    EXPECT_EQ(smoothstep(0, 1.6, 0), 0.0);
    EXPECT_EQ(smoothstep(0, 1.6, -1), 0.0);
    EXPECT_DOUBLE_EQ(smoothstep(0, 1, 0.5), 0.5);
}

TEST(ColourSpaces, HslOfPrimariesGreysAndRoundTrip)
{
    // Hue is counted in whole turns, so green lies at 1/3 and blue at 2/3. A grey has no hue and
    // reports 0.
    expectColour(RGBToHSL({1, 0, 0}), 0, 1, 0.5f);
    expectColour(RGBToHSL({0, 1, 0}), 1.0f / 3, 1, 0.5f);
    expectColour(RGBToHSL({0, 0, 1}), 2.0f / 3, 1, 0.5f);
    expectColour(RGBToHSL(grey(0.4f)), 0, 0, 0.4f);
    // With a saturation of 0 the hue of 0.7 must have no influence.
    expectColour(HSLToRGB({0.7f, 0, 0.3f}), 0.3f, 0.3f, 0.3f);
    rgb_t c{0.2f, 0.4f, 0.9f};
    expectColour(HSLToRGB(RGBToHSL(c)), c.r, c.g, c.b);
}

TEST(ColourSpaces, HlsOverBytesRoundTrips)
{
    float h, l, s;
    // This pair works on bytes and hands out lightness before saturation, the reverse of the order
    // in RGBToHSL's result.
    Color_RgbToHls(255, 0, 0, &h, &l, &s);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_FLOAT_EQ(s, 1);
    Color_RgbToHls(0, 0, 255, &h, &l, &s);
    EXPECT_NEAR(h, 2.0f / 3, 1e-6f);
    unsigned r, g, b;
    // The way back ends in whole bytes, so each channel may be off by one.
    Color_RgbToHls(40, 120, 200, &h, &l, &s);
    Color_HlsToRgb(&r, &g, &b, h, l, s);
    EXPECT_NEAR(int(r), 40, 1);
    EXPECT_NEAR(int(g), 120, 1);
    EXPECT_NEAR(int(b), 200, 1);
}

TEST(Saturation, GreyWeightsAddUpToMoreThanOne)
{
    // A factor of 0 leaves only the weighted grey: 0.515 / 0.5 means that the weights sum to 1.03.
    // A factor of 1 must return the colour unchanged.
    expectColour(do_saturation(grey(0.5f), 0), 0.515f, 0.515f, 0.515f);
    expectColour(do_saturation({0.2f, 0.4f, 0.9f}, 1), 0.2f, 0.4f, 0.9f);
    // Red leads green by 0.1 before the call, so a factor above 1 has to widen that lead.
    rgb_t boosted = do_saturation({0.6f, 0.5f, 0.5f}, 2);
    EXPECT_GT(boosted.r - boosted.g, 0.1f);
}

class NeighbourhoodKernels : public ::testing::Test {
protected:
    // A 3 × 3 picture whose red channel numbers the pixels 10, 20, ... 90 row by row.
    WorkingBitmapFixture bitmap{3, 3};
    void SetUp() override
    {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) bitmap.set(x, y, uint8_t(10 * (y * 3 + x + 1)), 0, 0);
    }
    // Takes a sum of byte values and scales it by about 1/255, so expectations can be written in
    // the fixture's pixel numbers.
    static float red(int v) { return float(v) * 0.003921569f; }
};

TEST_F(NeighbourhoodKernels, BlurAtCornerAveragesOnlyInsideNeighbours)
{
    // Neighbours of (0, 0) inside the picture: (1, 0) = 20, (0, 1) = 40, (1, 1) = 50.
    EXPECT_NEAR(do_blur(bitmap.src(), 0, 0, 1).r, red(20 + 40 + 50) / 3, 1e-6f);
    // The centre pixel never counts.
    EXPECT_NEAR(do_blur(bitmap.src(), 1, 1, 1).r, red(10 + 20 + 30 + 40 + 60 + 70 + 80 + 90) / 8, 1e-6f);
    // The form that takes raw pixels with a width and height must agree with the one that takes
    // the bitmap.
    EXPECT_NEAR(do_blur_data(bitmap.pixels.data(), 3, 3, 0, 0, 1).r, red(20 + 40 + 50) / 3, 1e-6f);
    // Every sample outside: black, not a division by zero.
    expectColour(do_blur(bitmap.src(), 0, 0, 10), 0, 0, 0);
}

TEST_F(NeighbourhoodKernels, Blur2WithRadiusOneAveragesTheBlockUpAndLeft)
{
    // Columns 1..2 and rows 1..2 are averaged: the window reaches one pixel back and includes the
    // pixel itself, giving 280 / 4 = 70.
    EXPECT_NEAR(do_blur2(bitmap.src(), 2, 2, 1).r, red(50 + 60 + 80 + 90) / 4, 1e-6f);
    // At the corner the repeated edge fills the window.
    EXPECT_NEAR(do_blur2(bitmap.src(), 0, 0, 1).r, red(10), 1e-6f);
    // A radius of 0 has an empty window: the pixel itself.
    EXPECT_NEAR(do_blur2(bitmap.src(), 1, 2, 0).r, red(80), 1e-6f);
}

TEST_F(NeighbourhoodKernels, Blur3UsesIntegerMeansAndSurvivesEmptyWindows)
{
    // Window x 0..1, y 0..1: (10 + 20 + 40 + 50) / 4 = 30.
    EXPECT_NEAR(do_blur3(bitmap.src(), 1, 1, 1, 1).r, 30.0f / 255, 1e-6f);
    // With step 2 the window from (-1, 0) holds that one position, which lies outside.
    EXPECT_NEAR(do_blur3(bitmap.src(), 0, 1, 1, 2).r, 0.0f, 1e-6f);
    // The whole window lies outside the picture, so there is no sample to divide by and the answer
    // is black.
    expectColour(do_blur3(bitmap.src(), 100, 100, 2, 1), 0, 0, 0);
    expectColour(do_blur3(bitmap.src(), 1, 1, 1, 0), 30.0f / 255, 0, 0); // step 0 does not hang
}

TEST_F(NeighbourhoodKernels, EdgeDetectionFlatStepAndRandomDraws)
{
    bitmap.fill(128, 128, 128);
    lvrand::reseed();
    EXPECT_EQ(do_edge_detection(bitmap.src(), 1, 1, false, 1, 0, 1), 0.0f);
    // This is the first number of the freshly seeded stream; a single draw by the filter would
    // have moved past it.
    EXPECT_EQ(lvrand::random(), 1804289383) << "no jitter, no draws";

    // The columns now read 0, 128 and 255. The horizontal gradient is 4 × 255 = 1020, far above
    // full scale, so the strength is held at 1.
    for (int y = 0; y < 3; ++y) bitmap.set(2, y, 255, 255, 255);
    for (int y = 0; y < 3; ++y) bitmap.set(0, y, 0, 0, 0);
    EXPECT_EQ(do_edge_detection(bitmap.src(), 1, 1, false, 1, 0, 1), 1.0f);

    lvrand::reseed();
    do_edge_detection(bitmap.src(), 1, 1, true, 1, 1, 1); // factors of exactly 1: same samples
    // A second stream with the same start is stepped 8 × 2 = 16 times; the next numbers agree only
    // if the filter drew exactly as many.
    RandomStream expected(1);
    for (int i = 0; i < 16; ++i) expected.next();
    EXPECT_EQ(lvrand::random(), expected.next()) << "two draws per neighbour";
    // The stream is global, so it is put back to its start for whatever runs next.
    lvrand::reseed();
}

TEST_F(NeighbourhoodKernels, SmallStatisticsKernels)
{
    // (x − 1, y), (x + 1, y), (x, y − 1), (x, y + 1), (x, y); outside reads 0 and still divides by 5.
    EXPECT_NEAR(get_blur_pixel(bitmap.src(), 0, 0).r, red(10 + 20 + 40) / 5, 1e-6f);
    EXPECT_NEAR(get_flat(bitmap.src(), 0, 0, 2, 2, true).r, red(50), 1e-6f);
    EXPECT_NEAR(get_flat(bitmap.src(), 2, 2, 0, 0, false).r, red(10), 1e-6f);
    EXPECT_EQ(get_flat(bitmap.src(), 1, 1, 1, 1, false).r, 1.0f);
    region_info_t info;
    get_region_info(bitmap.src(), &info, 0, 0, 2, 1); // 10 and 20
    EXPECT_NEAR(info.mean_r, red(15), 1e-6f);
    // The variance field holds the sum of the squared deviations, 5² + 5² in byte units, without
    // dividing by the number of pixels.
    EXPECT_NEAR(info.var_r, 2 * red(5) * red(5), 1e-6f);
    // Sharpen: centre minus the mean of its neighbours.
    EXPECT_NEAR(do_sharpen(bitmap.src(), 1, 1).r, red(50) - red(10 + 20 + 30 + 40 + 60 + 70 + 80 + 90) / 8, 1e-6f);
}

TEST(NeighbourhoodKernelsWithoutBitmap, AnswerBlack)
{
    // A default-constructed source has no bitmap, and the kernels have to answer without reading a
    // pixel.
    const SourcePixels none;
    expectColour(do_blur(none, 1, 1, 1), 0, 0, 0);
    expectColour(do_blur2(none, 1, 1, 1), 0, 0, 0);
    EXPECT_EQ(do_edge_detection(none, 0, 0, false, 1, 0, 1), 0.0f);
}
