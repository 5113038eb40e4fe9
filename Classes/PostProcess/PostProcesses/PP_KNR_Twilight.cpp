#include "PostProcess/PostProcesses/PP_KNR_Twilight.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

void PP_KNR_Twilight::prepare_for_process(const RenderRun& run)
{
    m_overbright = run.param_1()->value();
}

rgb_t PP_KNR_Twilight::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = formula::scaled(do_saturation(formula::sourcePixel(run, x, y), 0.5f), m_overbright);
    const rgb_t b = blend_color_burn(c, formula::byteColour(152, 235, 255));
    const float glow = movieGlow(run, x, y);
    return {b.r + glow, b.g + glow, b.b + glow};
}
