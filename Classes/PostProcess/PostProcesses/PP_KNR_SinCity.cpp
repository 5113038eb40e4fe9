/*
 * Makes a contrasted, brightened grey and blends colour back in where red leads both green and
 * blue by enough. The colour comes from the untouched source, not the contrasted one.
 */
#include "PostProcess/PostProcesses/PP_KNR_SinCity.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

void PP_KNR_SinCity::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
    m_saturation = run.param_2()->value();
}

rgb_t PP_KNR_SinCity::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = formula::sourcePixel(run, x, y);
    const float g = formula::mean(formula::scaled(formula::contrast(s, m_contrast), 1.4));
    const float rb = s.r - s.b, rg = s.r - s.g;
    const float m = std::min(rb, rg);
    if (rb > 0 && rg > 0 && m > 0.19f) {
        // Subtracting the threshold starts the blend at 0, avoiding a hard edge; m at 0.44 gives
        // 0.5, half grey, half colour.
        const float t = float((m - 0.19) * 2);
        const rgb_t c = do_saturation(s, float(m_saturation));
        return {g + t * (c.r - g), g + t * (c.g - g), g + t * (c.b - g)};
    }
    return {g, g, g};
}
