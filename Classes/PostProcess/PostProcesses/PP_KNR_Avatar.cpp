/*
 * Turns each source pixel's hue half way round, strengthens its saturation, applies the slider's
 * contrast and adds a glow equally to all three channels. Both render paths go through alienSkin,
 * so they share one formula; the row path gets the glow ring once per row, not once per pixel.
 * prepare_for_process must have set the contrast first.
 */
#include "PostProcess/PostProcesses/PP_KNR_Avatar.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

void PP_KNR_Avatar::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
}

namespace {
inline rgb_t alienSkin(const RenderRun& run, const BlurRing& ring, int x, int y, double contrast)
{
    const rgb_t s = formula::sourcePixel(run, x, y);
    rgb_t hsl = RGBToHSL(s);
    // Half a turn of hue, wrapped to stay within 1: 0.7 becomes 1.2, then 0.2.
    hsl.r = hsl.r + 0.5f;
    if (hsl.r > 1) hsl.r = hsl.r - 1;
    const rgb_t c = HSLToRGB({hsl.r, float(hsl.g * 1.3), hsl.b});
    const rgb_t k = formula::contrast(c, contrast);
    const float glow = movieGlow(ring, x);
    return {k.r + glow, k.g + glow, k.b + glow};
}
}

rgb_t PP_KNR_Avatar::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    return alienSkin(run, glowRing(run, y), x, y, m_contrast);
}

void PP_KNR_Avatar::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    const BlurRing ring = glowRing(run, y);
    rows::each(x0, step, count, r, g, b, [&](int x) { return alienSkin(run, ring, x, y, m_contrast); });
}
