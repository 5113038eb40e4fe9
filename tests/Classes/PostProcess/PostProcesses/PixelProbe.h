#pragma once
// Calls an effect's per-pixel function directly, after the preparation of a full-size run, so a
// formula's answer can be checked before the render driver clamps and rounds it.
#include "FormulaFixtures.h"
#include <gtest/gtest.h>

namespace PixelProbe {

class Probe {
public:
    Probe(PostProcess& e, const ImagePtr& picture, RunMode mode = RunMode::FullSize)
        : m_effect(e), m_run(e.makeRun(picture, mode))
    {
        e.adoptRun(m_run);
        e.prepare_for_process(m_run);
    }
    ~Probe() { m_effect.process_ended(); }
    rgb_t at(int x, int y, int pass = 0) { return m_effect.process_pixel_x(m_run, x, y, pass); }
    const RenderRun& run() const { return m_run; }

private:
    PostProcess& m_effect;
    RenderRun m_run;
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
