/*
 * Renders small computed pictures through the 3D, aged, halftone and posterize effects and checks
 * the pixels that come out. The first two tests compare with exact colours worked out by formula.
 * The halftone tests check broader properties instead: that bytes changed, the thumbnail's width
 * and how many distinct colours remain. For those, scene() supplies the picture and colours() does
 * the counting.
 */
#include "PostProcess/PostProcesses/PP_Halftone.h"
#include "PostProcess/PostProcesses/PP_Looks3DAged.h"
#include "FormulaFixtures.h"
#include <gtest/gtest.h>
#include <cstring>
#include <set>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

TEST(Looks3D, RedMovesLeftByTheAmountAndRepeatsAtTheRightEdge)
{
    const int w = 40, h = 3;
    // Red rises by 6 per column and reaches 39 · 6 = 234, so it never wraps in a byte and each
    // column's red value names its source column.
    const ImagePtr src = pictureOf(w, h, [](int x, int y) { return Rgb{x * 6, 100 + y, 200 - x}; });
    PP_3DEffect e;
    for (double amount : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(amount);
        e.param_1()->setValue(amount);
        const ImagePtr out = render(e, src);
        // Amount 0.5 gives a shift of 10: column 5 takes its red from column 15 (90), while
        // columns 29 to 39 all show the last column's 234. Green and blue stay in place.
        const int shift = int(amount * 20);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(pixelAt(out, x, y), (Rgb{std::min(x + shift, w - 1) * 6, 100 + y, 200 - x})) << x;
    }
}

TEST(LooksAged, WarmGreyWithContrastAndVignette)
{
    struct Case {
        const char* label;
        Rgb in;
        double contrast;
        Rgb centre;
    };
    // Centre: v = 1.1. White: c = (k + 1) · 0.6 + 0.5; black: c = 0.5 − (k + 1) · 0.5.
    const std::vector<Case> cases = {
        {"white, default", {255, 255, 255}, -0.25, {255, 255, 242}},
        {"black, default", {0, 0, 0}, -0.25, {57, 57, 31}},
        {"black, most contrast", {0, 0, 0}, 0.5, {25, 25, 0}},
        {"white, least contrast", {255, 255, 255}, -0.75, {191, 191, 165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PP_Aged e;
        e.param_1()->setValue(c.contrast);
        const ImagePtr out = render(e, flat(21, 21, c.in));
        EXPECT_EQ(pixelAt(out, 10, 10), c.centre);
        // Blue is compared because red and green are already cut off at 255 in the default white
        // case. Black is left out: its centre blue can be 0, which no corner can go below.
        if (c.in[0] == 255) {
            EXPECT_LT(pixelAt(out, 0, 0)[2], c.centre[2]); // corners are darker
        }
    }
    // Across the short side a wide picture shows the vignette of a square one of the same height.
    PP_Aged e;
    const ImagePtr square = render(e, flat(21, 21, {200, 200, 200}));
    const ImagePtr wide = render(e, flat(63, 21, {200, 200, 200}));
    for (int y = 0; y < 21; ++y) EXPECT_EQ(pixelAt(wide, 31, y), pixelAt(square, 10, y)) << y;
    // 63 / 21 = 3, so 15 columns from the wide centre match 5 columns from the square one.
    EXPECT_EQ(pixelAt(wide, 31 - 15, 10), pixelAt(square, 10 - 5, 10)); // long side stretched 3×
}

namespace {
ImagePtr scene(int w, int h)
{
    return pictureOf(w, h, [w](int x, int y) {
        // A red disc of radius 8 centred on row 12 gives a hard edge against the smooth gradients
        // around it.
        if ((x - w / 2) * (x - w / 2) + (y - 12) * (y - 12) < 64) return Rgb{220, 40, 30};
        return Rgb{x * 255 / w, 120, 255 - y * 4};
    });
}

// Number of distinct colours of a picture.
size_t colours(const ImagePtr& img)
{
    std::set<Rgb> s;
    for (int y = 0; y < img->pixelHeight(); ++y)
        for (int x = 0; x < img->pixelWidth(); ++x) s.insert(pixelAt(img, x, y));
    return s.size();
}
}

// The looks render at full size and in a reduced thumbnail, where they work on the reduced copy.
TEST(HalftoneLooks, RenderAtFullSizeAndReduced)
{
    std::vector<std::unique_ptr<PostProcess>> looks;
    looks.push_back(std::make_unique<PP_ColorHalftone>());
    looks.push_back(std::make_unique<PP_GrayHalftone>());
    looks.push_back(std::make_unique<PP_ComixHalftone>());
    looks.push_back(std::make_unique<PP_SmartPosterize>());
    const ImagePtr small = scene(64, 48), large = scene(900, 800); // a thumbnail at step 2
    for (auto& e : looks) {
        SCOPED_TRACE(qPrintable(e->get_name()));
        const ImagePtr full = render(*e, small);
        ASSERT_TRUE(full);
        EXPECT_NE(std::memcmp(full->data(), small->data(), size_t(64) * 48 * 4), 0);
        const ImagePtr thumb = renderPreview(*e, large, true);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->pixelWidth(), 450);
        // More than two colours rules out a blank or purely two-tone thumbnail.
        EXPECT_GT(colours(thumb), 2u);
    }
}

TEST(HalftoneLooks, FewerColorsGiveFewerRegions)
{
    PP_SmartPosterize coarse;
    coarse.param_1()->setValue(0.0); // two levels per channel
    PP_SmartPosterize fine;
    fine.param_1()->setValue(1.0);
    EXPECT_LT(colours(render(coarse, scene(64, 48))), colours(render(fine, scene(64, 48))));
}
