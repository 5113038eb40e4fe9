/*
 * Applies contrast, then the brightness factor, then cuts saturation and overlays a fixed brown.
 */
#include "PostProcess/PostProcesses/PP_KNR_Sparta.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

void PP_KNR_Sparta::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
    m_overbright = run.param_2()->value();
}

rgb_t PP_KNR_Sparta::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    // Contrast runs before the factor, so the factor also scales what contrast has spread;
    // swapping them changes the picture.
    const rgb_t c = formula::scaled(formula::contrast(formula::sourcePixel(run, x, y), m_contrast), m_overbright);
    return blend_overlay(do_saturation(c, 0.35f), formula::byteColour(134, 87, 0));
}
