/*
 * Softens the source colour, multiplies it by an ink level from the edges and applies contrast
 * last, keeping the colour. The first slider sets the number passed to inkLevel, the second the
 * contrast. Row and pixel paths hold the same formula twice and must be changed together.
 */
#include "PostProcess/PostProcesses/PP_KNR_ColorComics.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

void PP_KNR_ColorComics::prepare_for_process(const RenderRun& run)
{
    // The cast drops the fraction, so a slider at 5.9 acts as 5.
    m_posterize = int32_t(run.param_1()->value());
    m_contrast = run.param_2()->value();
}

rgb_t PP_KNR_ColorComics::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = do_saturation(formula::sourcePixel(run, x, y), 0.5f);
    const float q = inkLevel(run, x, y, m_posterize);
    return formula::contrast(formula::scaled(c, q), m_contrast);
}

__attribute__((flatten)) void PP_KNR_ColorComics::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    const EdgeRing edges(run, y, 1);
    rows::each(x0, step, count, r, g, b, [&](int x) {
        auto source = [&](int sx) { return formula::sourcePixel(run, sx, y); };
        const rgb_t c = do_saturation(source(x), 0.5f);
        const float q = inkLevel(edges, x, m_posterize);
        return formula::contrast(formula::scaled(c, q), m_contrast);
    });
}
