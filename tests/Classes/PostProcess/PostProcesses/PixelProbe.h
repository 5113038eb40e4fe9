#pragma once
// Calls an effect's per-pixel function directly, after the preparation of a full-size run, so a
// formula's answer can be checked before the render driver clamps and rounds it.
#include "FormulaFixtures.h"
#include <gtest/gtest.h>

namespace PixelProbe {

class Probe {
public:
    Probe(PostProcess& e, const ImagePtr& picture) : m_effect(e)
    {
        PostProcess::global_clean();
        e.prepare(picture);
        e.set_preview_mode(false);
        e.setIsSmallPreview(false);
        e.pre_init();
        e.prepare_for_process();
    }
    ~Probe()
    {
        m_effect.process_ended();
        PostProcess::global_clean();
    }
    rgb_t at(int x, int y, int pass = 0) { return m_effect.process_pixel_x(x, y, pass); }

private:
    PostProcess& m_effect;
};

inline void expectColour(rgb_t got, rgb_t want, float tolerance = 2e-3f)
{
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

// The answer of `e` for a one-pixel picture of colour c.
inline rgb_t answerFor(PostProcess& e, FormulaFixtures::Rgb c)
{
    Probe probe(e, FormulaFixtures::flat(1, 1, c));
    return probe.at(0, 0);
}

} // namespace PixelProbe
