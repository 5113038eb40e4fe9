/*
 * Checks the texture filter at three levels: the per-pixel formula of each blend mode, whole
 * renders with a texture from the bundle, and the catalogue entries that pair a name, texture
 * file, mode and category. PP_ImageFilter::blend is called directly for the formulas, so no
 * picture or texture is loaded there. The render tests build a filter with filter(), run it on a
 * solid picture and probe single pixels. Each test calls useBuiltBundle() before it touches a
 * filter.
 */
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "BuiltBundle.h"
#include "EffectRender.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdlib>
#include <map>

namespace {

using Rgb = std::array<int, 3>;

ImagePtr solidPicture(int w, int h, Rgb c)
{
    std::vector<uint8_t> data;
    // Pixels are stored alpha first, then red, green and blue, with alpha fully opaque.
    for (int i = 0; i < w * h; ++i) data.insert(data.end(), {255, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    return Image::fromPixels(std::move(data), w, h);
}

using EffectRender::pixelAt;
using EffectRender::render;

// Builds a filter outside the catalogue, so a test can pair any mode with any texture name,
// including one that does not exist.
std::unique_ptr<PP_ImageFilter> filter(int mode, const QString& texture = QStringLiteral("Vignette1.jpg"))
{
    return std::make_unique<PP_ImageFilter>(nullptr, QStringLiteral("Test"), texture, mode, 0, QStringLiteral("Test"));
}

} // namespace

// Every mode on one picture colour s = (0.4, 0.6, 0.8) and one texture colour o = (0.5, 0.25, 1),
// with texture alpha 0.4 (mode 22) and an offset mean of 0.3 (mode 7); the expected values were
// worked out separately from the formulas of each mode.
TEST(ImageFilter, EveryModeOnOnePixel)
{
    useBuiltBundle();
    // p1 and p2 are the two slider values passed to blend; modes without a slider get 0. Mode 18
    // screens: red is 1 − (1 − 0.4) · (1 − 0.5) = 0.7. Mode 22 mixes by p1 times the alpha, 0.5 ·
    // 0.4 = 0.2, so red is 0.4 + 0.2 · (0.5 − 0.4) = 0.42. Modes 0 and 42 lie outside the range of
    // blends and return the picture colour. Results above 1, as in modes 3 and 24, show that blend
    // does not clamp.
    struct Case {
        int mode;
        double p1, p2;
        std::array<float, 3> out;
    } cases[] = {
        {1, 0.5, 0, {0.310000f, 0.382500f, 0.840000f}},   {2, 1, 0, {0.180000f, 0.135000f, 0.720000f}},
        {3, 0, 0, {0.345600f, 0.278400f, 1.331200f}},     {4, 1.5, 0.5, {0.675000f, 0.562500f, 0.900000f}},
        {5, 1.3, 0, {0.260000f, 0.195000f, 1.040000f}},   {6, 0, 0, {0.500000f, 0.250000f, 1.000000f}},
        {7, 1.2, 0, {0.180000f, 0.090000f, 0.360000f}},   {8, 0, 0, {0.000000f, 0.350000f, 0.000000f}},
        {9, 0, 0, {0.450000f, 0.425000f, 0.900000f}},     {10, 0, 0, {0.440000f, 0.460000f, 0.880000f}},
        {11, 1.5, 0.5, {0.450000f, 0.562500f, 1.200000f}}, {12, 3, 0.5, {0.213000f, 0.360000f, 0.720000f}},
        {13, 3, 1, {0.160000f, 0.163000f, 0.640000f}},    {14, 3, 1, {0.160000f, 0.120000f, 1.252000f}},
        {15, 1.2, 0, {0.320000f, 0.320000f, 0.320000f}},  {16, 1.44, 0, {0.400000f, 0.312000f, 1.088000f}},
        {17, 0, 0, {0.400000f, 0.300000f, 1.000000f}},    {18, 1, 0, {0.700000f, 0.700000f, 1.000000f}},
        {19, 1, 0, {0.400000f, 0.480000f, 0.894427f}},    {20, 1, 0, {0.450000f, 0.300000f, 1.000000f}},
        {21, 0, 0, {0.400000f, 0.600000f, 0.800000f}},    {22, 0.5, 0, {0.420000f, 0.530000f, 0.840000f}},
        {23, 1, 0, {0.000000f, 0.000000f, 1.000000f}},    {24, 0, 0, {1.150000f, 1.475000f, 1.300000f}},
        {25, 1, 0, {0.500000f, 0.600000f, 1.000000f}},    {26, 1, 0, {0.375200f, 0.382800f, 0.907600f}},
        {27, 1, 0, {0.341813f, 0.446875f, 0.093551f}},    {28, 1, 0, {0.350000f, 0.475000f, 1.000000f}},
        {29, 0.7, 0.8, {0.361814f, 0.807514f, 0.811713f}}, {30, 0.7, 0.8, {0.503148f, 0.720027f, 0.810370f}},
        {31, 0.7, 0.8, {0.568416f, 0.646543f, 0.631337f}}, {32, 0.7, 0.8, {0.640277f, 0.774458f, 0.940000f}},
        {33, 0.7, 0.8, {0.467578f, 0.687337f, 0.804365f}}, {34, 0.7, 0.8, {0.294499f, 0.783831f, 0.940000f}},
        {35, 0.7, 0.8, {0.651147f, 0.768322f, 0.744721f}}, {36, 0.7, 0.8, {0.509520f, 0.593672f, 0.594887f}},
        {37, 0.7, 0.8, {0.607150f, 0.714214f, 0.783317f}}, {38, 0.7, 0.8, {0.273950f, 0.748014f, 0.786000f}},
        {39, 0.7, 0.8, {0.273950f, 0.748014f, 0.240000f}}, {40, 0.7, 0.8, {0.543475f, 0.667042f, 0.839050f}},
        {41, 0.7, 0.8, {0.314664f, 0.511456f, 0.708247f}}, {0, 1, 1, {0.4f, 0.6f, 0.8f}},
        {42, 1, 1, {0.4f, 0.6f, 0.8f}},
    };
    const rgb_t s{0.4f, 0.6f, 0.8f}, o{0.5f, 0.25f, 1.0f};
    for (const Case& c : cases) {
        // The fourth argument is the texture alpha and the fifth the offset mean. Mode 7 uses the
        // mean: red is 1.2 · 0.3 · 0.5 = 0.18.
        rgb_t r = PP_ImageFilter::blend(c.mode, s, o, 0.4f, 0.3f, c.p1, c.p2);
        EXPECT_NEAR(r.r, c.out[0], 2e-5) << "mode " << c.mode;
        EXPECT_NEAR(r.g, c.out[1], 2e-5) << "mode " << c.mode;
        EXPECT_NEAR(r.b, c.out[2], 2e-5) << "mode " << c.mode;
    }
}

TEST(ImageFilter, ModeRulesThatHoldForAnyTexture)
{
    useBuiltBundle();
    const rgb_t s{0.3f, 0.55f, 0.9f};
    // Black, a mixed colour and white cover both ends of the texture range, where a formula that
    // depends on the texture would differ most.
    for (rgb_t o : {rgb_t{0, 0, 0}, rgb_t{0.2f, 0.9f, 0.4f}, rgb_t{1, 1, 1}}) {
        // Grey whatever the texture.
        rgb_t g = PP_ImageFilter::blend(15, s, o, 1, 0, 1.3, 0);
        EXPECT_FLOAT_EQ(g.r, g.g);
        EXPECT_FLOAT_EQ(g.g, g.b);
        // The curves never look at the texture.
        for (int mode = 29; mode <= 41; ++mode) {
            // The second call gets a black texture with alpha 0, so the exact comparison fails if
            // a curve mode reads either the texture colour or its alpha.
            rgb_t a = PP_ImageFilter::blend(mode, s, o, 1, 0, 0.6, 0.3), b = PP_ImageFilter::blend(mode, s, {}, 0, 0, 0.6, 0.3);
            EXPECT_EQ(a.r, b.r) << mode;
            EXPECT_EQ(a.b, b.b) << mode;
        }
    }
    // "Vintage" shows a nearly white texture itself, whatever the brightness.
    rgb_t white{0.97f, 0.98f, 0.99f};
    rgb_t v = PP_ImageFilter::blend(11, s, white, 1, 0, 3.0, 1.6);
    EXPECT_FLOAT_EQ(v.r, 0.97f);
    EXPECT_FLOAT_EQ(v.b, 0.99f);
    // At "Amount" 0.1 a curve is 90 % the picture; at "Contrast" 0.5 the contrast step is neutral,
    // so mode 41 at Amount 1 equals its curve on the picture itself.
    rgb_t c = PP_ImageFilter::blend(41, s, {}, 0, 0, 1.0, 0.5);
    rgb_t c10 = PP_ImageFilter::blend(41, s, {}, 0, 0, 0.1, 0.5);
    EXPECT_NEAR(c10.r, 0.1f * c.r + 0.9f * s.r, 1e-6);
    // Here L = 0.147 + 0.209 − 0.171 = 0.185. The curve gives 2 · 0.185 · 0.3 = 0.111 for red, and
    // averaging it with 0.3 gives 0.2055.
    float L = 0.49f * s.r + 0.38f * s.g - 0.19f * s.b;
    EXPECT_NEAR(c.r, 0.5f * (2 * L * s.r) + 0.5f * s.r, 1e-6);
}

TEST(ImageFilter, SlidersFollowTheMode)
{
    useBuiltBundle();
    // A null name means the mode must have no such slider at all, and its numbers are then not
    // read. Mode 36 expects double(0.1f) because its minimum comes from a float: that is slightly
    // more than 0.1, and the comparison below is exact.
    struct Case {
        int mode;
        const char *name1, *name2;
        double min1, max1, def1;
    } cases[] = {{1, "Amount", nullptr, 0.1, 2.0, 1.0},         {4, "Brightness", "Amount", 1.0, 3.0, 1.2},
                 {11, "Brightness", "Amount", 1.0, 3.0, 1.3},   {13, "Saturation", "Amount", 2.0, 5.0, 3.0},
                 {15, "Contrast", nullptr, 0.7, 1.5, 1.0},      {16, "Amount", nullptr, 0.1, 2.0, 1.44},
                 {23, "Amount", nullptr, 0.1, 1.0, 1.0},        {36, "Amount", "Contrast", double(0.1f), 1.0, 1.0},
                 {21, nullptr, nullptr, 0, 0, 0},               {3, nullptr, nullptr, 0, 0, 0}};
    for (const Case& c : cases) {
        auto f = filter(c.mode);
        PostProcessParameter* p1 = f->param_1();
        // Checks presence both ways, so an unexpected slider fails as well as a missing one.
        ASSERT_EQ(p1 != nullptr, c.name1 != nullptr) << c.mode;
        if (p1) {
            EXPECT_EQ(p1->name(), c.name1);
            EXPECT_EQ(p1->min_value(), c.min1);
            EXPECT_EQ(p1->max_value(), c.max1);
            EXPECT_EQ(p1->default_value(), c.def1);
        }
        PostProcessParameter* p2 = f->param_2();
        ASSERT_EQ(p2 != nullptr, c.name2 != nullptr) << c.mode;
        if (p2) {
            EXPECT_EQ(p2->name(), c.name2);
        }
    }
    EXPECT_EQ(filter(36)->param_2()->default_value(), 0.5);
    EXPECT_EQ(filter(12)->param_2()->min_value(), 0.4);
}

TEST(ImageFilter, RendersWithTheBundleTexture)
{
    useBuiltBundle();
    // "Vignette 1" darkens the corners and keeps the middle.
    auto f = filter(1);
    ImagePtr out = render(*f, solidPicture(30, 20, {200, 200, 200}));
    ASSERT_TRUE(out);
    Rgb middle = pixelAt(out, 15, 10), corner = pixelAt(out, 0, 0);
    // At its default Amount the mode multiplies by 1.1, giving 220 before the texture. Reaching
    // 210 therefore needs a texture value of at least about 0.955 in the middle.
    EXPECT_GE(middle[0], 210); // 200 × 1.1 × a nearly white texture
    EXPECT_LT(corner[0], 120);
    EXPECT_EQ(f->texture(), nullptr); // released after a render outside the preview
}

TEST(ImageFilter, TextureOrientationFollowsThePicture)
{
    useBuiltBundle();
    // w and h are the picture's size, tw and th the texture's. The 20 × 30 portrait still expects
    // a 30 × 20 texture: the longer side stays the texture's width, and the exchange of axes
    // happens when pixels are read.
    struct Case {
        int w, h;
        int tw, th;
    } cases[] = {{30, 20, 30, 20}, {20, 30, 30, 20}, {24, 24, 24, 24}};
    for (const Case& c : cases) {
        auto f = filter(1);
        f->on_preview_entered(); // keeps the texture after the run
        ImagePtr out = render(*f, solidPicture(c.w, c.h, {200, 200, 200}));
        ASSERT_TRUE(f->texture());
        EXPECT_EQ(int(f->texture()->width()), c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(int(f->texture()->height()), c.th) << c.w << "x" << c.h;
        // A portrait picture reads the landscape vignette transposed: still dark in every corner
        // and light in the middle.
        EXPECT_LT(pixelAt(out, c.w - 1, c.h - 1)[0], 120);
        EXPECT_GE(pixelAt(out, c.w / 2, c.h / 2)[0], 210);
        f->on_preview_exit();
        EXPECT_EQ(f->texture(), nullptr);
    }
}

TEST(ImageFilter, MissingTextureRendersAsBlack)
{
    useBuiltBundle();
    // Screen over nothing leaves the picture; the multiply of mode 1 gives black.
    auto screen = filter(18, QStringLiteral("no_such_texture.jpg"));
    EXPECT_EQ(pixelAt(render(*screen, solidPicture(4, 3, {90, 120, 150})), 2, 1), (Rgb{90, 120, 150}));
    auto multiply = filter(1, QStringLiteral("no_such_texture.jpg"));
    EXPECT_EQ(pixelAt(render(*multiply, solidPicture(4, 3, {90, 120, 150})), 2, 1), (Rgb{0, 0, 0}));
}

TEST(ImageFilter, CatalogueHoldsTheEntriesAtTheirPositions)
{
    useBuiltBundle();
    std::map<int, PP_ImageFilter*> found;
    // Owns the filters that found points to, so they stay alive for the checks after the loop.
    // Moving the unique_ptr leaves the filter's address unchanged; effects of other types are
    // destroyed at the end of their pass.
    std::vector<std::unique_ptr<PostProcess>> keep;
    for (const CatalogueRow& row : catalogueRows()) {
        auto e = row.make(row.position);
        if (auto* f = dynamic_cast<PP_ImageFilter*>(e.get())) {
            EXPECT_EQ(f->get_index(), row.position);
            found[row.position] = f;
            keep.push_back(std::move(e));
        }
    }
    // Two filters at one position would share a map key and lower this count.
    ASSERT_EQ(found.size(), 36u);
    std::vector<int> positions;
    // The map iterates in ascending key order, so positions comes out sorted and can be compared
    // directly with the ascending list.
    for (auto& [p, f] : found) positions.push_back(p);
    std::vector<int> expected = {7, 8, 9, 10, 11, 12, 15, 16, 17, 85, 86, 87, 88, 89, 101, 102, 103, 104,
                                 105, 106, 107, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 134, 135, 136, 137, 138};
    EXPECT_EQ(positions, expected);
    // Several entries share Crosspro-5.jpg and differ only in mode (29, 39 and 16), so file and
    // mode are both checked.
    struct Spot {
        int position;
        const char *name, *file;
        int mode;
        const char* category;
    } spots[] = {{7, "Atlantic Beach", "Crosspro-5.jpg", 29, "Cross Processed"},
                 {12, "Altamonte", "Crosspro-5.jpg", 39, "Cross Processed"},
                 {17, "Marine", "pf_marine.jpg", 12, "Photo Styles"},
                 {89, "Vintage Grayscale", "pf_vintage_2.jpg", 15, "Vintage"},
                 {104, "Color Sunlight Spots", "pf_color_sunlight_spots.jpg", 19, "Color Fantasy"},
                 {105, "Overburn Reprint", "pf_overburn_reprint.jpg", 23, "Art"},
                 {107, "Old TV", "pf_oldtv1.jpg", 4, "Vintage"},
                 {131, "Vignette White 5", "VignetteWhite5.jpg", 18, "Vignettes"},
                 {138, "Crystal River", "Crosspro-5.jpg", 16, "Cross Processed"}};
    for (const Spot& s : spots) {
        PP_ImageFilter* f = found[s.position];
        EXPECT_EQ(f->get_name(), s.name);
        EXPECT_EQ(f->image_name(), s.file);
        EXPECT_EQ(f->blend_mode(), s.mode);
        EXPECT_EQ(f->get_categorie(), s.category);
    }
}
