/*
 * Checks two colour effects against fixed expected values. Tables of one-pixel cases go through a
 * shared template that builds, configures and renders a new effect for each row and compares bytes
 * exactly. The temperature gains are also read directly after preparation, without a render. The
 * contour look draws on the shared random stream, so its test reseeds before the renders that must
 * match.
 */
#include "Foundation/Random.h"
#include "FormulaFixtures.h"
#include "PostProcess/PostProcesses/PP_ColorModify.h"
#include "PostProcess/PostProcesses/PP_ColorTemperature.h"
#include <gtest/gtest.h>

using namespace FormulaFixtures;
using EffectRender::pixelAt;
using EffectRender::render;

namespace {
// A slider value of -1 leaves that parameter at the effect's default.
struct VariantCase {
    const char* label;
    int variant;
    double p1, p2;
    Rgb in, out;
};

template <class T>
void checkCases(const std::vector<VariantCase>& cases)
{
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.label);
        T e;
        e.set_type(c.variant);
        setSliders(e, c.p1, c.p2);
        ImagePtr out = render(e, pictureOf({c.in}, 1, 1));
        // A null result ends the helper here, before pixelAt reads it, so the remaining rows of
        // that table are not run.
        ASSERT_TRUE(out);
        EXPECT_EQ(pixelAt(out, 0, 0), c.out);
    }
}
}

// Bytes worked out by hand in single precision; the driver clamps and truncates value × 255.
TEST(ColourVariants, MixedLookFormulas)
{
    // The amount mixes linearly from source to look and may overshoot: the dark reprint turns red
    // 60 into 42, and amount 2 gives 60 + 2 × (42 − 60) = 24.
    checkCases<PP_ColorModify>({
        {"reprint keeps black", 0, 1.0, -1, {0, 0, 0}, {0, 0, 0}},
        // overlays of a dark colour vanish; mean below 0.3 adds 0.2 of the source: 0.7 s
        {"reprint of a dark colour", 0, 1.0, -1, {60, 40, 20}, {42, 28, 14}},
        {"reprint of a dark colour, amount 2", 0, 2.0, -1, {60, 40, 20}, {24, 16, 8}},
        {"reprint of a bright colour", 0, 1.0, -1, {200, 120, 60}, {255, 138, 30}},
        {"reprint at amount 0.7", 0, 0.7, -1, {200, 120, 60}, {255, 132, 39}},
        // ((0.50196 − 0.5)·1.7 + 0.5)·1.24 = 0.6241, grey weights 1.03: 0.6429
        {"magazine on mid-grey", 2, 1.7, -1, {128, 128, 128}, {163, 163, 163}},
        {"magazine is grey", 2, 1.7, -1, {200, 100, 50}, {161, 161, 161}},
        {"amsterdam halves the colour", 3, 1.7, 0.5, {200, 100, 50}, {236, 130, 77}},
        {"hippie saturates", 4, 1.7, 1.5, {200, 100, 50}, {255, 70, 0}},
        {"unnamed variant subtracts a colour", 5, 2.0, -1, {200, 100, 50}, {152, 98, 0}},
        {"beyond the variants is black", 9, -1, -1, {200, 100, 50}, {0, 0, 0}},
    });
}

TEST(ColourVariants, TemperatureFormulas)
{
    // Each channel is scaled by 1 + amount × (gain − 1): warm at amount 2 takes green 150 to 150 ×
    // 1.1858 = 177.9, truncated to 177.
    checkCases<PP_ColorTemperature>({
        {"cold blue on white clamps to white", 0, 1.0, -1, {255, 255, 255}, {255, 255, 255}},
        // 0.50196 × (1, 1.5069, 2.7910)
        {"cold blue on mid-grey", 0, 1.0, -1, {128, 128, 128}, {128, 192, 255}},
        {"warm keeps blue at amount 2", 3, 2.0, -1, {100, 150, 200}, {114, 177, 200}},
        {"hot yellow at a tenth", 5, 0.1, -1, {100, 150, 200}, {108, 158, 200}},
    });
}

TEST(ColourVariants, TemperatureGainsFollowTheLightTable)
{
    // The smallest gain in each row is 1, so at amount 1 no channel gets darker.
    const std::array<std::array<double, 3>, 6> expected = {{{1.0, 1.5069, 2.7910},
                                                             {1.0, 1.2513, 1.6543},
                                                             {1.0, 1.1317, 1.25},
                                                             {1.0710, 1.0929, 1.0},
                                                             {1.4440, 1.3294, 1.0},
                                                             {1.8413, 1.5652, 1.0}}};
    // 6 is one past the last row and exercises the fallback to row 0.
    for (int v = 0; v <= 6; ++v) {
        SCOPED_TRACE(v);
        PP_ColorTemperature e;
        e.set_type(v);
        e.prepare_for_process(e.makeRun(nullptr, RunMode::FullSize));
        const auto& g = expected[size_t(v < 6 ? v : 0)]; // other variants use the 4000 K row
        EXPECT_NEAR(e.gains().r, g[0], 1e-4);
        EXPECT_NEAR(e.gains().g, g[1], 1e-4);
        EXPECT_NEAR(e.gains().b, g[2], 1e-4);
    }
}

TEST(ColourVariants, AbstractContoursReplaysItsSeed)
{
    // Light contours on black where a dark square meets a bright field.
    const ImagePtr src = pictureOf(24, 24, [](int x, int y) {
        return (x > 6 && x < 17 && y > 6 && y < 17) ? Rgb{20, 20, 20} : Rgb{230, 220, 210};
    });
    // One instance serves all four renders, so only the state of the random stream can make their
    // pixels differ.
    PP_ColorModify e;
    e.set_type(1);
    e.param_1()->setValue(12.0);
    lvrand::reseed(11);
    ImagePtr a = render(e, src);
    lvrand::reseed(11);
    ImagePtr b = render(e, src);
    ImagePtr c = render(e, src); // continues the sequence
    lvrand::reseed(12);
    ImagePtr d = render(e, src);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(a->pixels(), b->pixels());
    EXPECT_NE(a->pixels(), c->pixels());
    EXPECT_NE(a->pixels(), d->pixels());
    int lit = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const Rgb p = pixelAt(a, x, y);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
            lit += p[0] > 0;
        }
    EXPECT_GT(lit, 0);
    // The stream outlives this test, so it is not left where the seed 12 render stopped.
    lvrand::reseed();
}
