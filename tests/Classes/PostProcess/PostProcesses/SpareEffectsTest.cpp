/*
 * Pins down the labels, sliders and pixel results of a set of effects that are built directly here
 * instead of through a catalogue. Most tests draw a small synthetic picture whose answer can be
 * worked out by hand, render it and read single pixels back. Exact colours are compared where the
 * formula is simple, and bounds are used where blurring or integer rounding makes the level
 * inexact. Effects with variants need set_type() before their name is read or a picture is
 * rendered.
 */
#include "PostProcess/PostProcesses/PP_SpareEffects.h"
#include "PostProcess/PostProcesses/PP_SharpenDenoise.h"
#include "PostProcess/PostProcesses/PP_ToneExtras.h"
#include "FormulaFixtures.h"
#include <gtest/gtest.h>
#include <random>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

TEST(SpareEffects, NamesCategoriesAndSliders)
{
    // Owns its effect, which makes the struct movable but not copyable. A null slider name means
    // that param_1() must be null, and the three numbers are then ignored.
    struct Case {
        std::unique_ptr<PostProcess> e;
        const char* name;
        const char* category;
        const char* slider;
        double min, max, def;
    };
    // Sets the variant and hands the pointer back, so a configured effect fits into a single table
    // line.
    auto variant = [](auto e, int v) {
        e->set_type(v);
        return e;
    };
    // Filled by push_back because an initializer list would have to copy its elements, and
    // unique_ptr cannot be copied.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<PP_LessColors>(), "Less Colors", "Image Correction", "Saturation", 0, 2.5, 0.5});
    cases.push_back({std::make_unique<PP_MoreColors>(), "Saturation", "Trash", "Saturation", 0, 3, 2.2});
    cases.push_back({std::make_unique<PP_MoreContrast>(), "Contrast", "Trash", "Contrast", 0.4, 2, 1.5});
    cases.push_back({std::make_unique<PP_NightVision>(), "Night Vision", "Image Correction", "Amount", 1, 10, 5});
    cases.push_back({std::make_unique<PP_Normalize>(), "Normalize", "Uncategorized", nullptr, 0, 0, 0});
    cases.push_back({std::make_unique<PP_NV1>(), "PP_NV1", "Test", "br", 0, 0.5, 0.22});
    cases.push_back({variant(std::make_unique<PP_RadialBlur>(), 0), "Radial Blur", "Blur", "Amount", 0, 0.5, 0.45});
    cases.push_back({variant(std::make_unique<PP_RadialBlur>(), 3), "Lower Tilt-Shift", "Blur", "Amount", 0, 0.5, 0.32});
    // Type 4 gets a placeholder name but keeps the Blur category and a working slider.
    cases.push_back({variant(std::make_unique<PP_RadialBlur>(), 4), "AAAProblem!", "Blur", "Amount", 0, 0.5, 0.32});
    cases.push_back({std::make_unique<PP_TestScanner>(), "Test Scanner", "Test Scanner", nullptr, 0, 0, 0});
    cases.push_back({std::make_unique<PP_LinocutInv>(), "Linocut 2", "Art", "Inner Radius", 1, 3, 1.5});
    cases.push_back({std::make_unique<PP_BrighterImage>(), "Brightness", "Trash", "Brightness", 0.1, 3, 1.4});
    cases.push_back({std::make_unique<PP_Eff1>(), "Test1", "Test", "Amount", 0, 1, 1});
    cases.push_back({variant(std::make_unique<PP_ArtQuad>(), 9), "Art Quad 10", "Art Quads", "Width", 5, 30, 10});
    // Art Quad names count from 1 while types count from 0: type 9 is "Art Quad 10", and type 10
    // falls past the last one and is named "none".
    cases.push_back({variant(std::make_unique<PP_ArtQuad>(), 10), "none", "Art Quads", "Width", 5, 30, 10});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.e->get_name(), c.name);
        EXPECT_EQ(c.e->get_categorie(), c.category);
        PostProcessParameter* p = c.e->param_1();
        if (!c.slider) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name(), c.slider);
        EXPECT_DOUBLE_EQ(p->min_value(), c.min);
        EXPECT_DOUBLE_EQ(p->max_value(), c.max);
        // Reads the current value, not the declared default, so it also shows that a new effect
        // starts at its default.
        EXPECT_DOUBLE_EQ(p->value(), c.def);
    }
}

TEST(SpareEffects, PixelFormulas)
{
    // Holds a factory instead of an effect, so the cases can be copied into a const table and each
    // run gets a new instance.
    struct Case {
        const char* label;
        std::function<std::unique_ptr<PostProcess>()> make;
        double p1;
        Rgb in, out;
    };
    auto contrast = [] { return std::make_unique<PP_MoreContrast>(); };
    auto less = [] { return std::make_unique<PP_LessColors>(); };
    auto bright = [] { return std::make_unique<PP_BrighterImage>(); };
    auto test1 = [] { return std::make_unique<PP_Eff1>(); };
    auto normalize = [] { return std::make_unique<PP_Normalize>(); };
    auto nv1 = [] { return std::make_unique<PP_NV1>(); };
    // Results are 8-bit levels: 0.05 · 255 = 12.75 is expected as 12, and 0.95 · 255 = 242.25 as
    // 242. Brightness 1.4 turns 100 and 150 into 140 and 210, while 200 would become 280 and stops
    // at 255.
    const std::vector<Case> cases = {
        // 0.2 → 0.05 and 0.8 → 0.95 at the default 1.5.
        {"contrast dark", contrast, 1.5, {51, 51, 51}, {12, 12, 12}},
        {"contrast light", contrast, 1.5, {204, 204, 204}, {242, 242, 242}},
        {"saturation 0 is grey", less, 0.0, {100, 150, 200}, {143, 143, 143}},
        {"saturation 1 keeps", less, 1.0, {100, 150, 200}, {100, 150, 200}},
        {"brightness scales", bright, 1.4, {100, 150, 200}, {140, 210, 255}},
        {"test1 passes through", test1, 1.0, {100, 150, 200}, {100, 150, 200}},
        {"normalize passes through", normalize, -1, {100, 150, 200}, {100, 150, 200}},
        {"nv1 is black", nv1, -1, {100, 150, 200}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto e = c.make();
        setSliders(*e, c.p1);
        EXPECT_EQ(pixelAt(render(*e, flat(3, 3, c.in)), 1, 1), c.out);
    }
}

TEST(SpareEffects, NightVisionBrightensOnlyDarkSurroundings)
{
    PP_NightVision e;
    // Black surroundings: g = 0, factor 5 · 3 · 0.25 + 1 = 4.75.
    const ImagePtr dark = pictureOf(21, 21, [](int x, int y) { return x == 10 && y == 10 ? Rgb{40, 20, 10} : Rgb{0, 0, 0}; });
    // 40, 20 and 10 times 4.75 give 190, 95 and 47.5; the half is dropped.
    EXPECT_EQ(pixelAt(render(e, dark), 10, 10), (Rgb{190, 95, 47}));
    const ImagePtr light = flat(21, 21, {150, 120, 140});
    // In surroundings this light the factor comes down to 1, so the colour returns unchanged.
    EXPECT_EQ(pixelAt(render(e, light), 10, 10), (Rgb{150, 120, 140}));
}

TEST(SpareEffects, TestScannerAnswersTheGreyMedian)
{
    PP_TestScanner e;
    // Columns of rising grey: the median of a 10 × 10 window in the middle is column x.
    const ImagePtr ramp = pictureOf(30, 30, [](int x, int) { return Rgb{x * 8, x * 8, x * 8}; });
    const ImagePtr out = render(e, ramp);
    // Rows are alike, so the window holds columns 10 to 19 ten times each. The upper of the two
    // middle values belongs to column 15, and 15 · 8 = 120.
    EXPECT_EQ(pixelAt(out, 15, 15), (Rgb{120, 120, 120}));
    EXPECT_EQ(pixelAt(out, 0, 0), (Rgb{0, 0, 0})); // 75 of 100 positions are outside and black
    // The ramp is black at its left edge anyway, so it cannot show how outside positions count. On
    // white, a corner that repeated the edge pixels would stay 255; black proves that they enter
    // as 0.
    const ImagePtr white = flat(30, 30, {255, 255, 255});
    EXPECT_EQ(pixelAt(render(e, white), 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(render(e, white), 15, 15), (Rgb{255, 255, 255}));
}

TEST(SpareEffects, LinocutCutsByLocalMean)
{
    PP_LinocutInv e;
    // A bright dot on dark is white; the dark area next to it is black.
    const ImagePtr dot = pictureOf(20, 20, [](int x, int y) { return x == 10 && y == 10 ? Rgb{255, 255, 255} : Rgb{30, 30, 30}; });
    const ImagePtr out = render(e, dot);
    // The answer is pure black or white: 30 must come back as 0, which tells the cut from a
    // picture passed through.
    EXPECT_EQ(pixelAt(out, 10, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixelAt(out, 12, 12), (Rgb{0, 0, 0}));
}

TEST(SpareEffects, RadialBlurKeepsTheSharpCentreAndBlursTheRest)
{
    // One-pixel stripes make blur easy to see: odd columns are white, and averaging with their
    // neighbours pulls them towards middle grey.
    const ImagePtr stripes = pictureOf(80, 200, [](int x, int) { return x % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; });
    for (int variant : {0, 1, 2, 3}) {
        SCOPED_TRACE(variant);
        PP_RadialBlur e;
        e.set_type(variant);
        const ImagePtr out = render(e, stripes);
        // The sharp zone lies in the middle for types 0 and 1, at the top for 2 and at the bottom
        // for 3. The blurred row is taken far from it.
        const int sharpRow = variant == 2 ? 0 : (variant == 3 ? 199 : 100);
        const int blurRow = variant == 2 ? 199 : (variant == 3 ? 0 : 1);
        EXPECT_EQ(pixelAt(out, 41, sharpRow), (Rgb{255, 255, 255}));
        // Type 0 is sampled near the corner, away from the centre in both directions; the others
        // stay in column 41. Both columns are odd, so an unblurred pixel would read 255 and fail
        // the upper bound.
        const Rgb soft = pixelAt(out, variant == 0 ? 1 : 41, blurRow);
        EXPECT_GT(soft[0], 40);
        EXPECT_LT(soft[0], 215);
    }
    PP_RadialBlur r;
    EXPECT_TRUE(r.isCenterSupported());
    // The answer follows the current type, so it has to be asked again after set_type().
    r.set_type(2);
    EXPECT_FALSE(r.isCenterSupported());
}

TEST(SpareEffects, Test1SepiaAndIntegerHsv)
{
    PP_Eff1 e;
    // Only the run matters here; the picture is dropped and the sepia values are read afterwards.
    render(e, flat(2, 2, {1, 2, 3}));
    EXPECT_EQ(e.sepiaHue(), 26);
    EXPECT_EQ(e.sepiaSaturation(), 96);
    int h, s, v;
    getHsv2(90, 90, 90, &h, &s, &v);
    // Grey has no hue, which is reported as -1.
    EXPECT_EQ(h, -1);
    EXPECT_EQ(v, 90);
    for (auto c : std::vector<Rgb>{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {200, 100, 50}, {10, 200, 180}}) {
        getHsv2(c[0], c[1], c[2], &h, &s, &v);
        // The colour is packed with red above bit 16, green above bit 8 and blue lowest. Red is
        // read without a mask, so the top byte must be zero. Whole-number hue and saturation lose
        // detail on the way, hence the tolerance of 4.
        const uint32_t back = hsvToRGB2(h, s, v);
        EXPECT_NEAR(int(back >> 16), c[0], 4);
        EXPECT_NEAR(int(back >> 8 & 255), c[1], 4);
        EXPECT_NEAR(int(back & 255), c[2], 4);
    }
}

TEST(SpareEffects, ArtQuadTilesFourHalfSizeCopiesWithBands)
{
    const ImagePtr src = pictureOf(80, 60, [](int x, int y) { return Rgb{x * 3, y * 4, 100}; });
    for (int variant = 0; variant < 10; ++variant) {
        SCOPED_TRACE(variant);
        PP_ArtQuad e;
        e.set_type(variant);
        const ImagePtr out = render(e, src);
        // (40, 30) is the middle of the 80 × 60 picture, where the four quarters meet.
        const Rgb band = pixelAt(out, 40, 30);
        // Types 0 and 3 are rendered, but their band colour is not compared with a fixed grey.
        if (variant == 0 || variant == 3) continue;
        // Black for type 5, middle grey for 2, 8 and 9, and white for 1, 4, 6 and 7.
        const int expected = variant == 5 ? 0 : (variant == 2 || variant == 8 || variant == 9 ? 127 : 255);
        EXPECT_EQ(band, (Rgb{expected, expected, expected}));
        EXPECT_EQ(pixelAt(out, 1, 20), band);  // left edge
        EXPECT_NE(pixelAt(out, 20, 15), band); // inside a quarter
    }
}

TEST(SpareEffects, SharpenOvershootsAtEdgesAndKeepsFlatAreas)
{
    PP_Sharpen e;
    EXPECT_EQ(e.get_name(), "Sharpen");
    // The edge lies between columns 14 and 15, the two pixels where the overshoot is measured.
    const ImagePtr step = pictureOf(30, 10, [](int x, int) { return x < 15 ? Rgb{80, 80, 80} : Rgb{160, 160, 160}; });
    e.param_2()->setValue(2.0);
    const ImagePtr out = render(e, step);
    // Away from the edge only the blur's truncation shows (amount × a level or two).
    const int darkFlat = pixelAt(out, 3, 5)[0], lightFlat = pixelAt(out, 26, 5)[0];
    EXPECT_NEAR(darkFlat, 80, 6);
    EXPECT_NEAR(lightFlat, 160, 6);
    // Compared with the measured flat level, not with 80, because the flat areas may themselves be
    // off by up to 6.
    EXPECT_LT(pixelAt(out, 14, 5)[0], darkFlat - 10);
    EXPECT_GT(pixelAt(out, 15, 5)[0], lightFlat + 10);
    e.param_2()->setValue(0.0);
    // With amount 0 even the pixel at the edge must keep its exact value.
    EXPECT_EQ(pixelAt(render(e, step), 14, 5), (Rgb{80, 80, 80}));
}

TEST(SpareEffects, DenoiseSmoothsNoiseAndOilifyKeepsFlatAreas)
{
    // The fixed seed gives the same noise in each run, as the standard defines this generator's
    // output.
    std::mt19937 rng(4);
    const ImagePtr noisyGrey = pictureOf(40, 30, [&](int, int) {
        // Levels run from 108 to 148. The cast comes before the subtraction, so a small remainder
        // cannot wrap in unsigned arithmetic.
        const int v = 128 + int(rng() % 41) - 20;
        return Rgb{v, v, v};
    });
    // Variance of the red channel, as the mean of the squares minus the square of the mean; red is
    // enough for a grey picture. Even noise over 41 levels has a variance of about (41² − 1) / 12
    // = 140, so the denoised picture has to fall below roughly 70.
    auto spread = [](const ImagePtr& img) {
        double s = 0, s2 = 0;
        const int n = img->pixelWidth() * img->pixelHeight();
        for (int y = 0; y < img->pixelHeight(); ++y)
            for (int x = 0; x < img->pixelWidth(); ++x) {
                const double v = pixelAt(img, x, y)[0];
                s += v;
                s2 += v * v;
            }
        return s2 / n - (s / n) * (s / n);
    };
    PP_Denoise d;
    d.param_1()->setValue(3.0);
    EXPECT_LT(spread(render(d, noisyGrey)), spread(noisyGrey) / 2);
    PP_Oilify o;
    const ImagePtr flatPicture = flat(20, 20, {90, 140, 200});
    const Rgb oiled = pixelAt(render(o, flatPicture), 10, 10);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(oiled[c], (Rgb{90, 140, 200})[c], 1);
}
