/*
 * Tests the integer conversions between RGB and hue, saturation and value, then the toning
 * effects. Sepia rests on those conversions, so a fault there shows up in both tests. The formula
 * cases read one pixel's answer as floats before it becomes bytes, which keeps values below 0 and
 * above 1 visible. Grain is random, so it is checked by reseeding the generator and by bounds
 * around the grey mean.
 */
#include "PixelProbe.h"
#include "Foundation/Random.h"
#include "PostProcess/PostProcesses/ToningEffects.h"
#include <gtest/gtest.h>
#include <functional>

using namespace FormulaFixtures;
using namespace PixelProbe;

TEST(Toning, IntegerColourModel)
{
    int h = 0, s = 0, v = 0;
    // Traced: the largest minus the smallest channel is 162 − 101 = 61, so saturation is 61 × 255
    // / 162 = 96 and hue is 60 × 27 / 61 = 26.6, rounded to 27.
    getHsv(162, 128, 101, &h, &s, &v);
    EXPECT_EQ(h, 27);
    EXPECT_EQ(s, 96);
    EXPECT_EQ(v, 162);
    getHsv(0, 0, 0, &h, &s, &v);
    // Hue −1 marks a colour without hue; black and the grey below both give it.
    EXPECT_EQ(h, -1);
    EXPECT_EQ(s, 0);
    getHsv(90, 90, 90, &h, &s, &v);
    EXPECT_EQ(h, -1);
    int untouched = 5;
    getHsv(10, 20, 30, &untouched, nullptr, &v); // a missing output: nothing is written
    EXPECT_EQ(untouched, 5);
    // One dominant channel of each kind, on both sides of its sector.
    struct { unsigned r, g, b; int h; } hues[] = {
        {255, 0, 0, 0}, {255, 0, 128, 330}, {0, 255, 0, 120}, {128, 255, 0, 90}, {0, 0, 255, 240}, {0, 128, 255, 210},
    };
    // A negative angle wraps round: (255, 0, 128) lies 30 degrees before red and is reported as
    // 330.
    for (auto c : hues) {
        getHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    }

    // The packed colour has red in the lowest byte, then green, then blue.
    auto bytes = [](int32_t c) { return std::array<int, 3>{c & 255, c >> 8 & 255, c >> 16 & 255}; };
    using A = std::array<int, 3>;
    EXPECT_EQ(bytes(hsvToRGB(27, 96, 128)), (A{128, 101, 80}));
    // Blue falls to 255 − 96 = 159, and green lies 27/60 of the way from there back to 255, which
    // is 202.
    EXPECT_EQ(bytes(hsvToRGB(27, 96, 255)), (A{255, 202, 159}));
    EXPECT_EQ(bytes(hsvToRGB(27, 96, 0)), (A{0, 0, 0}));
    EXPECT_EQ(bytes(hsvToRGB(-1, 96, 77)), (A{77, 77, 77}));
    EXPECT_EQ(bytes(hsvToRGB(27, 0, 77)), (A{77, 77, 77}));
    // Saturation above 255 and hue below −1 are refused with 0, whereas hue −1 is valid and means
    // grey. Hue above 360 is not refused but wraps, so 400 equals 40.
    EXPECT_EQ(hsvToRGB(27, 256, 77), 0);
    EXPECT_EQ(hsvToRGB(-2, 96, 77), 0);
    EXPECT_EQ(hsvToRGB(400, 96, 200), hsvToRGB(40, 96, 200));
    for (int hue : {0, 60, 120, 180, 240, 300, 359}) {
        getHsv(bytes(hsvToRGB(hue, 255, 255))[0], bytes(hsvToRGB(hue, 255, 255))[1], bytes(hsvToRGB(hue, 255, 255))[2],
               &h, &s, &v);
        // Whole-number steps in both directions may shift the hue by one.
        EXPECT_NEAR(h, hue, 1) << hue;
    }
}

TEST(Toning, FormulasOnSinglePixels)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<PostProcess>()> make;
        double p1, p2;
        Rgb in;
        // Expected as floats and not clamped, so results such as 2.15 or −1.5 can be written down.
        rgb_t out;
    };
    auto of = [](auto* raw) { return std::unique_ptr<PostProcess>(raw); };
    const float k = 1.0f / 255;
    // Sepia of white repeats the (255, 202, 159) of the conversion test. Solarize takes |2v − 1|:
    // byte 128 gives 0.0078. With contrast 2, byte 64 gives 0.498, then (0.498 − 0.5) × 2 + 0.5 =
    // 0.496.
    const Case cases[] = {
        {"sepia at 0 keeps the source", [&] { return of(new PP_Sepia); }, 0, -1, {10, 100, 250}, {10 * k, 100 * k, 250 * k}},
        {"sepia of white", [&] { return of(new PP_Sepia); }, 1, -1, {255, 255, 255}, {1, 202 * k, 159 * k}},
        {"sepia half way", [&] { return of(new PP_Sepia); }, 0.5, -1, {255, 255, 255}, {1, (1 + 202 * k) / 2, (1 + 159 * k) / 2}},
        {"tritone mid-grey", [&] { return of(new PP_Tritone); }, 1, -1, {128, 128, 128}, {0, 1, 0}},
        {"tritone black", [&] { return of(new PP_Tritone); }, 1, -1, {0, 0, 0}, {1, 0, 0}},
        {"tritone white", [&] { return of(new PP_Tritone); }, 1, -1, {255, 255, 255}, {0, 0, 1}},
        {"tritone 2 white", [&] { return of(new PP_Tritone2); }, 1, -1, {255, 255, 255}, {0, 0, 0.5f}},
        {"tritone 2 black", [&] { return of(new PP_Tritone2); }, 1, -1, {0, 0, 0}, {0.6f, 0, 0}},
        {"tritone 2 quarter", [&] { return of(new PP_Tritone2); }, 1, -1, {64, 64, 64}, {0.8f, 0.5f, 0.5f}},
        {"x-ray of black", [&] { return of(new PP_XRay); }, 4, 1, {0, 0, 0}, {0.9314f, 1.4647f, 2.1549f}},
        {"x-ray of white", [&] { return of(new PP_XRay); }, 4, 1, {255, 255, 255}, {-1.5f, -1.5f, -1.5f}},
        {"solarize black", [&] { return of(new PP_Solarization); }, 1, -1, {0, 0, 0}, {1, 1, 1}},
        {"solarize white", [&] { return of(new PP_Solarization); }, 1, -1, {255, 255, 255}, {1, 1, 1}},
        {"solarize middle", [&] { return of(new PP_Solarization); }, 1, -1, {128, 128, 128}, {0.0078f, 0.0078f, 0.0078f}},
        {"solarize contrast 2", [&] { return of(new PP_Solarization); }, 2, -1, {64, 0, 191}, {0.4961f, 1.5f, 0.4961f}},
        {"invert", [&] { return of(new PP_Invert); }, 1, -1, {10, 100, 250}, {245 * k, 155 * k, 5 * k}},
        {"invert contrast 2", [&] { return of(new PP_Invert); }, 2, -1, {0, 128, 255}, {1.5f, 0.4961f, -0.5f}},
        {"grained without grain", [&] { return of(new PP_BWGrained); }, 0, 0.5, {30, 60, 90}, {60 * k, 60 * k, 60 * k}},
        {"grained contrast 0", [&] { return of(new PP_BWGrained); }, 0, 0, {0, 0, 0}, {0.25f, 0.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = c.make();
        setSliders(*e, c.p1, c.p2);
        // The tolerance is slightly more than one byte step, 1/255 = 0.0039.
        expectColour(answerFor(*e, c.in), c.out, 4e-3f);
    }
}

TEST(Toning, GrainIsReproducibleUnderAFixedSeedAndOnlyBrightens)
{
    PP_BWGrained e;
    setSliders(e, 1, 0.5);
    // The largest values are 220 and 192, so no channel wraps.
    const ImagePtr src = pictureOf(23, 17, [](int x, int y) { return Rgb{x * 10, y * 12, 90}; });
    lvrand::reseed(7);
    const ImagePtr a = EffectRender::render(e, src);
    lvrand::reseed(7);
    const ImagePtr b = EffectRender::render(e, src);
    const ImagePtr c = EffectRender::render(e, src); // continues the sequence
    lvrand::reseed();
    int differ = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) {
            const auto pa = EffectRender::pixelAt(a, x, y);
            EXPECT_EQ(pa, EffectRender::pixelAt(b, x, y));
            differ += pa != EffectRender::pixelAt(c, x, y);
            // The integer division drops a fraction, which together with truncation in the render
            // explains the slack of 1 below.
            const int base = (x * 10 + y * 12 + 90) / 3;
            EXPECT_GE(pa[0], base - 1);
            EXPECT_LE(pa[0], base + 128);
            EXPECT_EQ(pa[0], pa[1]);
        }
    // Grain may agree by chance at some pixels, so only more than half of the 391 have to differ.
    EXPECT_GT(differ, 23 * 17 / 2);
}
