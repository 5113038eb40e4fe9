#include "PostProcess/PostProcesses/PP_KNR_Sparta.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

PostProcessParameter* PP_KNR_Sparta::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Contrast"), 1.2, 2.0, 1.35);
}

PostProcessParameter* PP_KNR_Sparta::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Brightness"), 1.0, 2.0, 1.2);
}

void PP_KNR_Sparta::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
    m_overbright = run.param_2()->value();
}

rgb_t PP_KNR_Sparta::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = formula::scaled(formula::contrast(formula::sourcePixel(run, x, y), m_contrast), m_overbright);
    return blend_overlay(do_saturation(c, 0.35f), formula::byteColour(134, 87, 0));
}

ROW_LOOP_BODY(PP_KNR_Sparta)
