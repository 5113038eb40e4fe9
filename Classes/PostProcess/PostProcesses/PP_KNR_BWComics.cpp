#include "PostProcess/PostProcesses/PP_KNR_BWComics.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

PostProcessParameter* PP_KNR_BWComics::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Contrast"), 1.5, 3.0, 2.5);
}

void PP_KNR_BWComics::prepare_for_process()
{
    m_contrast = param_1()->value();
}

rgb_t PP_KNR_BWComics::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = do_saturation(formula::sourcePixel(x, y), 0.5f);
    const float q = inkLevel(x, y, 12);
    const float g = formula::mean(formula::contrast(formula::scaled(c, q), m_contrast));
    return {g, g, g};
}

ROW_LOOP_BODY(PP_KNR_BWComics)
