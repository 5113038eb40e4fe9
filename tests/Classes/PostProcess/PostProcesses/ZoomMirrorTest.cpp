#include "FormulaFixtures.h"
#include "PostProcess/PostProcesses/PP_Explosion.h"
#include "PostProcess/PostProcesses/PP_FalseMirror.h"
#include <gtest/gtest.h>
#include <cstdlib>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

namespace {
std::unique_ptr<PP_FalseMirror> mirrorEffect(int type, double distortion = -1, double frequency = -1)
{
    auto e = std::make_unique<PP_FalseMirror>();
    e->set_type(type);
    setSliders(*e, distortion, frequency);
    return e;
}

// The largest difference of any colour byte between two pictures of one size (the sampler's
// division by 255 may round a byte down by one).
int maxDiff(const ImagePtr& a, const ImagePtr& b)
{
    int d = 0;
    for (size_t i = 0; i < size_t(a->pixelWidth() * a->pixelHeight() * 4); ++i)
        if (i % 4) d = std::max(d, std::abs(int(a->data()[i]) - int(b->data()[i])));
    return d;
}
}

TEST(FalseMirror, Reflection)
{
    struct Case {
        float v;
        int n;
        float out;
    } cases[] = {{-3, 10, 3}, {9.5f, 10, 9.5f}, {10, 10, 9}, {12, 10, 7}, {25, 10, 0}, {-31, 10, 0}, {4, 1, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PP_FalseMirror::mirror(c.v, c.n), c.out) << c.v << " in " << c.n;
}

TEST(FalseMirror, BilinearSample)
{
    // Red 0, 60, 120 along a row; green 0 on the top row and 100 on the bottom one.
    const ImagePtr src = pictureOf({{0, 0, 9}, {60, 0, 9}, {120, 0, 9}, {0, 100, 9}, {60, 100, 9}, {120, 100, 9}}, 3, 2);
    PP_FalseMirror e;
    e.set_type(7); // no formula: only the sampler is asked
    const RenderRun run = e.makeRun(src, RunMode::FullSize);
    struct Case {
        float x, y;
        float r, g;
    } cases[] = {
        {0.5f, 0.5f, 30, 50},
        {1.25f, 0, 75, 0},
        {2.5f, 1, 150, 100}, // past the last column the slope of the last two goes on
        {2, 1.5f, 120, 150},
    };
    for (const Case& c : cases) {
        rgb_t v = PP_FalseMirror::get_pixel_bilinear(run, c.x, c.y);
        EXPECT_NEAR(v.r * 255, c.r, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(v.g * 255, c.g, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(v.b * 255, 9, 1e-3);
    }
}

// The sampler mixes the channels side by side; each must come out as the plain per-channel
// arithmetic would give it, bit for bit.
TEST(FalseMirror, BilinearSampleGivesThePlainChannelArithmetic)
{
    const ImagePtr src = pictureOf(9, 7, [](int x, int y) { return Rgb{(x * 37 + y * 11) % 256, (x * 5 + y * 91) % 256, (x * y * 23 + 7) % 256}; });
    PP_FalseMirror e;
    e.set_type(7);
    const RenderRun run = e.makeRun(src, RunMode::FullSize);
    const uint8_t* d = run.data;
    for (float fy = 0; fy <= 7.5f; fy += 0.37f) {
        for (float fx = 0; fx <= 9.5f; fx += 0.29f) {
            const int x0 = std::clamp(int(std::floor(fx)), 0, 7), y0 = std::clamp(int(std::floor(fy)), 0, 5);
            const float tx = fx - float(x0), ty = fy - float(y0);
            auto at = [&](int x, int y, int k) { return d[(size_t(y) * 9 + size_t(x)) * 4 + size_t(k)]; };
            const rgb_t got = PP_FalseMirror::get_pixel_bilinear(run, fx, fy);
            const float channels[3] = {got.r, got.g, got.b};
            for (int k = 1; k <= 3; ++k) {
                const float want =
                    ((at(x0, y0, k) * (1 - tx) + at(x0 + 1, y0, k) * tx) * (1 - ty) + (at(x0, y0 + 1, k) * (1 - tx) + at(x0 + 1, y0 + 1, k) * tx) * ty) /
                    255.0f;
                EXPECT_EQ(channels[k - 1], want) << fx << "," << fy << " channel " << k;
            }
        }
    }
}

TEST(FalseMirror, AmplitudeAndPeriodByVariant)
{
    struct Case {
        int type;
        double distortion, frequency;
        double A, B;
    } cases[] = {
        {0, 1.0, 1.0, 10, 20}, {1, 1.4, -1, 14, 0},   {2, 2.0, 0.5, 20, 40},   {3, 1.0, -1, 30, 0},
        {4, 2.0, 2.0, 6, 3},   {5, 3.5, 4.0, 10.5, 1.5}, {6, 2.5, 3.0, 7.5, 2},
    };
    const ImagePtr src = flat(600, 3, {10, 20, 30});
    for (const Case& c : cases) {
        auto e = mirrorEffect(c.type, c.distortion, c.frequency);
        render(*e, src);
        EXPECT_DOUBLE_EQ(e->amplitude(), c.A) << c.type;
        EXPECT_DOUBLE_EQ(e->periodDivisor(), c.B) << c.type;
    }
}

// "False Mirror 2" moves pixels only up and down, 3 and 4 only sideways: a picture that does not
// change along the moved axis comes back as it was.
TEST(FalseMirror, DisplacementAxes)
{
    const ImagePtr columns = pictureOf(240, 40, [](int x, int) { return Rgb{x, 255 - x, 60}; });
    const ImagePtr rows = pictureOf(240, 40, [](int, int y) { return Rgb{y * 5, 200 - y, 60}; });
    EXPECT_LE(maxDiff(render(*mirrorEffect(1, 1.4), columns), columns), 1);
    EXPECT_LE(maxDiff(render(*mirrorEffect(2, 2.0), rows), rows), 1);
    EXPECT_LE(maxDiff(render(*mirrorEffect(3, 3.0), rows), rows), 1);
    // and they do move along the other axis
    EXPECT_GT(maxDiff(render(*mirrorEffect(1, 1.4), rows), rows), 10);
    EXPECT_GT(maxDiff(render(*mirrorEffect(3, 3.0), columns), columns), 10);
}

// Under 30 pixels wide "False Mirror 2" has a period of one pixel (not zero) and, under 60, no
// amplitude: the picture comes back unchanged rather than black.
TEST(FalseMirror, NarrowPictureForVerticalWaves)
{
    const ImagePtr src = pictureOf(20, 12, [](int x, int y) { return Rgb{x * 12, y * 20, 99}; });
    EXPECT_LE(maxDiff(render(*mirrorEffect(1, 1.4), src), src), 1);
}

// "Rippled Glass Dotted" on a 100-pixel row: A = 1.25, B = 1/3. Column 0 reads 2.5; column 1
// would read −1.47, outside, and keeps its own colour instead of a reflection.
TEST(FalseMirror, DottedGlassFallsBackToTheOwnColumn)
{
    const ImagePtr src = pictureOf(100, 1, [](int x, int) { return Rgb{x * 2, 0, 0}; });
    ImagePtr out = render(*mirrorEffect(6, 2.5, 3.0), src);
    EXPECT_NEAR(pixelAt(out, 0, 0)[0], 5, 1);
    EXPECT_EQ(pixelAt(out, 1, 0)[0], 2);
}

TEST(Explosion, SlidersAndCentre)
{
    PP_Explosion e;
    EXPECT_TRUE(e.isCenterSupported());
    EXPECT_EQ(e.param_1()->name(), "Amount");
    EXPECT_EQ(e.param_2()->name(), "Radius");
    EXPECT_EQ(e.param_2()->get_inverted_value(), 6.0f); // 11 − 5
}

// A 40 × 1 row streaked toward its left end at Amount 2, Radius 10 (inverted 1): at x = 20,
// k = (20/40)² = 0.25, step 0.5; the 35 samples are columns 20, 19, 19, 18, 18, ..., 3, 3
// (sum 394), so the red mean is 394/35 × 5 = 56.29.
TEST(Explosion, StreaksTowardTheCentre)
{
    const ImagePtr src = pictureOf(40, 1, [](int x, int) { return Rgb{x * 5, 100, 255 - x * 5}; });
    PP_Explosion e;
    e.setEffectCenter({0, 0});
    setSliders(e, 2, 10);
    ImagePtr out = render(e, src);
    const Rgb p = pixelAt(out, 20, 0);
    EXPECT_NEAR(p[0], 56, 1);
    EXPECT_NEAR(p[1], 100, 1);
    EXPECT_NEAR(p[2], 198, 1);
    EXPECT_EQ(pixelAt(out, 0, 0), (Rgb{0, 100, 255})); // the centre
}

// The centre pixel has no direction: it keeps its colour, with no not-a-number anywhere.
TEST(Explosion, CentreKeepsItsColour)
{
    const ImagePtr src = pictureOf(5, 5, [](int x, int y) { return Rgb{40 + x * 30, 200 - y * 20, 77}; });
    PP_Explosion e;
    setSliders(e, 10, 1);
    ImagePtr out = render(e, src);
    EXPECT_EQ(pixelAt(out, 2, 2), pixelAt(src, 2, 2));
}
