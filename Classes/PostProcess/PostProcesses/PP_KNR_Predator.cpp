/*
 * Maps mean brightness to blue, cyan, green, yellow or red, with a strength that rises inside the
 * bands.
 */
#include "PostProcess/PostProcesses/PP_KNR_Predator.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

rgb_t PP_KNR_Predator::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = formula::sourcePixel(run, x, y);
    const float v = float(smoothstep(0, 1.6, formula::mean(s)));
    const float k = std::min(v + 0.5f, 1.0f);
    // With v at 0.4, f is 2.4 and k 0.9, giving green at 0.9.
    const float f = 6 * v;
    if (f < 1) return {0, 0, k};
    if (f < 2) return {0, k, k};
    if (f < 3) return {0, k, 0};
    if (f < 4) return {k, k, 0};
    return {k, 0, 0};
}
