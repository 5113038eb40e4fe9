/*
 * Runs the light and mono lens filters on flat input colours and compares the answers with
 * hand-computed values, some of them above 1 and so taken before any clamping.
 */
#include "PixelProbe.h"
#include "PostProcess/PostProcesses/PP_LensFilter.h"
#include <gtest/gtest.h>

using namespace FormulaFixtures;
using namespace PixelProbe;

TEST(LensFilters, FormulasOnSinglePixels)
{
    struct Case {
        const char* what;
        bool mono;
        int variant;
        double contrast;
        Rgb in;
        rgb_t out;
    } cases[] = {
        {"red lens on mid-grey", false, 0, 0, {128, 128, 128}, {0.5027f, 0.0966f, 0.0966f}},
        {"red lens on white", false, 0, 0, {255, 255, 255}, {1.175f, 0.2258f, 0.2258f}},
        {"blue lens at the lowest contrast", false, 2, -0.4, {0, 0, 0}, {0.0086f, 0.0086f, 0.025f}},
        {"turquoise mono on red", true, 9, 0, {255, 0, 0}, {0.0528f, 0.2739f, 0.275f}},
        {"yellow mono on white at the highest contrast", true, 7, 0.4, {255, 255, 255}, {1.375f, 1.2995f, 0.2642f}},
        {"a number past the table takes turquoise", false, 12, 0, {255, 255, 255}, {0.2258f, 1.1704f, 1.175f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both kinds are driven through the base pointer, so one loop covers them.
        std::unique_ptr<PP_LensFilter> e = c.mono ? std::make_unique<PP_LensFilter_Hard>() : std::make_unique<PP_LensFilter>();
        e->set_type(c.variant);
        setSliders(*e, c.contrast >= 0 ? c.contrast : -1);
        // A negative contrast is set directly on the parameter, because setSliders received −1 in
        // its place.
        if (c.contrast < 0) e->param_1()->setValue(c.contrast);
        expectColour(answerFor(*e, c.in), c.out);
    }
    PP_LensFilter light;
    PP_LensFilter_Hard mono;
    // Types beyond either end of the table, 12 and −1, must leave each effect's name unchanged.
    light.set_type(12);
    mono.set_type(-1);
    EXPECT_EQ(light.get_name(), "Lenses Light");
    EXPECT_EQ(mono.get_name(), "Lenses Mono");
}
