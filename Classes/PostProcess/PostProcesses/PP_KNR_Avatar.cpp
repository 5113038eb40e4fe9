#include "PostProcess/PostProcesses/PP_KNR_Avatar.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

void PP_KNR_Avatar::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
}

rgb_t PP_KNR_Avatar::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = formula::sourcePixel(run, x, y);
    rgb_t hsl = RGBToHSL(s);
    hsl.r = hsl.r + 0.5f;
    if (hsl.r > 1) hsl.r = hsl.r - 1;
    const rgb_t c = HSLToRGB({hsl.r, float(hsl.g * 1.3), hsl.b});
    const rgb_t k = formula::contrast(c, m_contrast);
    const float glow = movieGlow(run, x, y);
    return {k.r + glow, k.g + glow, k.b + glow};
}
