/*
 * Softens the source colour, brightens it by the slider's factor, burns it with a pale blue and
 * adds a glow. The pixel and row paths both call twilight, so the formula lives in one place.
 * prepare_for_process must run first to set the factor.
 */
#include "PostProcess/PostProcesses/PP_KNR_Twilight.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

void PP_KNR_Twilight::prepare_for_process(const RenderRun& run)
{
    m_overbright = run.param_1()->value();
}

namespace {
inline rgb_t twilight(const RenderRun& run, const BlurRing& ring, int x, int y, double overbright)
{
    const rgb_t c = formula::scaled(do_saturation(formula::sourcePixel(run, x, y), 0.5f), overbright);
    const rgb_t b = blend_color_burn(c, formula::byteColour(152, 235, 255));
    // Added after the burn, so the glow stays neutral and isn't tinted.
    const float glow = movieGlow(ring, x);
    return {b.r + glow, b.g + glow, b.b + glow};
}
}

rgb_t PP_KNR_Twilight::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    return twilight(run, glowRing(run, y), x, y, m_overbright);
}

void PP_KNR_Twilight::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    // One ring serves the whole row.
    const BlurRing ring = glowRing(run, y);
    rows::each(x0, step, count, r, g, b, [&](int x) { return twilight(run, ring, x, y, m_overbright); });
}
