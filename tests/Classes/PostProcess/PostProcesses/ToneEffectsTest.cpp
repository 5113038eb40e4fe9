/*
 * Checks the greyscale, threshold, burnt-colour, posterize and noise effects. The first four give
 * the same answer for the same pixel, so a table of single pixels with exact bytes covers them.
 * The noise effect draws random numbers, so its tests switch off one of its two actions at a time,
 * displacement or brightness, and check bounds on the other. The random generator is shared state:
 * two tests reseed it for a repeatable picture, while the last one relies on it moving on between
 * renders.
 */
#include "Foundation/Random.h"
#include "PostProcess/PostProcesses/PP_ArtFilter4.h"
#include "PostProcess/PostProcesses/PP_ArtNoise.h"
#include "PostProcess/PostProcesses/PP_BW.h"
#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"
#include "PostProcess/PostProcesses/PP_BurntColors.h"
#include "EffectRender.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdlib>

namespace {

using Rgb = std::array<int, 3>;

// Pixels are given row by row and there must be w × h of them. They are stored with an opaque
// alpha byte in front of red, green and blue.
ImagePtr pictureOf(const std::vector<Rgb>& pixels, int w, int h)
{
    std::vector<uint8_t> data;
    for (const Rgb& p : pixels) data.insert(data.end(), {255, uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
    return Image::fromPixels(std::move(data), w, h);
}

using EffectRender::pixelAt;
using EffectRender::render;

struct ToneCase {
    const char* label;
    std::function<std::unique_ptr<PostProcess>()> make;
    // p2 is ignored for an effect that has just one slider.
    double p1, p2;
    Rgb in, out;
};

} // namespace

// Expected bytes worked out by hand in single precision (the driver truncates value × 255).
TEST(ToneEffects, PixelFormulas)
{
    auto grayscale = [] { return std::make_unique<PP_BlackAndWhite>(); };
    auto bw = [] { return std::make_unique<PP_BW>(); };
    auto burnt = [] { return std::make_unique<PP_BurntColors>(); };
    auto posterize = [] { return std::make_unique<PP_ArtFilter4>(); };
    // Posterize with 5 levels computes floor(v × 5) / 5: byte 100 gives 1.96, so 1/5, which is 51;
    // 254 gives 4.98, so 4/5, which is 204; only 255 reaches the top. With both sliders at 1 the
    // second effect is the plain mean, (100 + 150 + 200) / 3 = 150.
    const std::vector<ToneCase> cases = {
        {"grey of a colour", grayscale, 1.0, 0, {100, 150, 200}, {143, 143, 143}},
        {"grey with contrast 2", grayscale, 2.0, 0, {100, 150, 200}, {159, 159, 159}},
        {"grey with contrast 0.4", grayscale, 0.4, 0, {100, 150, 200}, {133, 133, 133}},
        {"white passes 1 and is clamped", grayscale, 1.0, 0, {255, 255, 255}, {255, 255, 255}},
        {"black stays black", grayscale, 1.0, 0, {0, 0, 0}, {0, 0, 0}},
        {"mid-grey kept at low contrast", bw, 0.5, 1.0, {128, 128, 128}, {127, 127, 127}},
        {"defaults threshold bright", bw, 4.0, 3.0, {100, 150, 200}, {255, 255, 255}},
        {"defaults threshold dark", bw, 4.0, 3.0, {40, 50, 60}, {0, 0, 0}},
        {"neutral settings average", bw, 1.0, 1.0, {100, 150, 200}, {150, 150, 150}},
        {"burnt, low amount", burnt, 0.3, 0.0, {130, 120, 110}, {130, 119, 108}},
        {"burnt, lifted", burnt, 0.3, 0.25, {130, 120, 110}, {194, 183, 172}},
        {"burnt grey darkens by the 1.03 weights", burnt, 1.0, 0.0, {128, 128, 128}, {117, 117, 117}},
        {"posterize dark", posterize, 5.0, 0, {0, 50, 100}, {0, 0, 51}},
        {"posterize light", posterize, 5.0, 0, {200, 254, 255}, {153, 204, 255}},
        {"posterize drops the fraction", posterize, 5.9, 0, {200, 254, 255}, {153, 204, 255}},
    };
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto e = c.make();
        e->param_1()->setValue(c.p1);
        // The second slider is null for the greyscale and posterize effects, so it must be tested
        // before use.
        if (e->param_2()) e->param_2()->setValue(c.p2);
        ImagePtr out = render(*e, pictureOf({c.in}, 1, 1));
        ASSERT_TRUE(out);
        EXPECT_EQ(pixelAt(out, 0, 0), c.out);
    }
}

TEST(ToneEffects, NamesCategoriesAndSliders)
{
    PP_BlackAndWhite g;
    PP_BW bw;
    PP_BurntColors burnt;
    PP_ArtFilter4 poster;
    PP_ArtNoise noise;
    EXPECT_EQ(g.get_categorie(), "Black&White");
    EXPECT_EQ(g.param_2(), nullptr);
    EXPECT_EQ(bw.param_2()->name(), "Brightness");
    EXPECT_DOUBLE_EQ(bw.param_1()->default_value(), 4.0);
    EXPECT_EQ(burnt.param_2()->name(), "Brightnes");
    EXPECT_EQ(burnt.get_categorie(), "Color Fantasy");
    EXPECT_EQ(poster.get_categorie(), "Art");
    EXPECT_EQ(poster.param_2(), nullptr);
    EXPECT_EQ(noise.get_categorie(), "SFX");
    EXPECT_DOUBLE_EQ(noise.param_1()->default_value(), 4.8);
    EXPECT_DOUBLE_EQ(noise.param_2()->max_value(), 0.6);
    // Burnt colours depend on the pixel alone. The noise effect also reads displaced pixels, so it
    // cannot count as a pure colour change.
    EXPECT_TRUE(burnt.this_filter_is_simply_color_modify());
    EXPECT_FALSE(noise.this_filter_is_simply_color_modify());
}

namespace {
// Each pixel carries its own coordinates, so the output tells where it was read from.
ImagePtr coordinatePicture(int w, int h)
{
    // Coordinates are stored times 10, so a side may be at most 26 pixels before the byte would
    // wrap.
    std::vector<Rgb> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back({x * 10, y * 10, 200});
    return pictureOf(px, w, h);
}
}

TEST(ToneEffects, NoiseWithoutGammaOnlyDisplacesWithinThePicture)
{
    lvrand::reseed(7);
    PP_ArtNoise e;
    e.param_1()->setValue(40.0); // R = trunc(20 × 40 / 500) = 1
    // With no gamma the brightness factor stays 1, so the coordinates come through unchanged and
    // can be decoded.
    e.param_2()->setValue(0.0);
    const int w = 20, h = 20;
    ImagePtr out = render(e, coordinatePicture(w, h));
    ASSERT_TRUE(out);
    int moved = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb p = pixelAt(out, x, y);
            // A remainder would mean that pixels were blended or scaled instead of copied. These
            // are ASSERTs because the divisions below make sense only for whole multiples of ten.
            ASSERT_EQ(p[0] % 10, 0);
            ASSERT_EQ(p[1] % 10, 0);
            const int sx = p[0] / 10, sy = p[1] / 10;
            // With R = 1 a pixel may come from one step away at most, on either axis.
            EXPECT_LE(std::abs(sx - x), 1);
            EXPECT_LE(std::abs(sy - y), 1);
            EXPECT_EQ(p[2], 200);
            moved += (sx != x || sy != y);
        }
    // An effect that copied its input would pass the bounds above, so some pixel has to have
    // moved.
    EXPECT_GT(moved, 0);
}

TEST(ToneEffects, NoiseWithRadiusZeroOnlyScalesBrightness)
{
    lvrand::reseed(3);
    PP_ArtNoise e;
    e.param_1()->setValue(1.0); // R = 0 on a picture under 500 pixels
    e.param_2()->setValue(0.6);
    // On a flat picture displacement could not be seen anyway, so any change in a byte comes from
    // the brightness factor.
    std::vector<Rgb> px(64, Rgb{100, 100, 100});
    ImagePtr out = render(e, pictureOf(px, 8, 8));
    ASSERT_TRUE(out);
    bool varied = false;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Equal channels show that one factor is applied to all three, so the noise does not
            // tint the picture.
            const Rgb p = pixelAt(out, x, y);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
            // f lies in [0.4, 1.6]: 100 × f as bytes
            EXPECT_GE(p[0], 39);
            // The lower bound is 39 rather than 40 because 100 × 0.4 may land just under 40 and be
            // truncated; the upper one is 100 × 1.6.
            EXPECT_LE(p[0], 160);
            varied |= p[0] != 100;
        }
    EXPECT_TRUE(varied);
}

TEST(ToneEffects, NoiseDiffersFromRunToRun)
{
    PP_ArtNoise e;
    ImagePtr src = coordinatePicture(16, 16);
    // There is no reseed between the two renders, so the second continues the random sequence and
    // must give another picture.
    ImagePtr a = render(e, src);
    ImagePtr b = render(e, src);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->pixels(), b->pixels());
}
