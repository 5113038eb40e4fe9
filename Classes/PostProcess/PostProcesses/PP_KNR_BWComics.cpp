/*
 * Softens the source colour, darkens it by an ink level taken from the edges, applies contrast and
 * reduces the result to one grey. The row and pixel paths repeat the same steps, so a change to
 * one belongs in the other too.
 */
#include "PostProcess/PostProcesses/PP_KNR_BWComics.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/MovieLookSupport.h"

void PP_KNR_BWComics::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
}

rgb_t PP_KNR_BWComics::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = do_saturation(formula::sourcePixel(run, x, y), 0.5f);
    const float q = inkLevel(run, x, y, 12);
    // The mean comes last, so contrast still works on separate colour channels.
    const float g = formula::mean(formula::contrast(formula::scaled(c, q), m_contrast));
    return {g, g, g};
}

__attribute__((flatten)) void PP_KNR_BWComics::process_row_y(const RenderRun& run, int y, int, int x0, int step, int count, float* r, float* g, float* b)
{
    // Built once and used by every pixel of the row.
    const EdgeRing edges(run, y, 1);
    rows::each(x0, step, count, r, g, b, [&](int x) {
        auto source = [&](int sx) { return formula::sourcePixel(run, sx, y); };
        const rgb_t c = do_saturation(source(x), 0.5f);
        const float q = inkLevel(edges, x, 12);
        const float g = formula::mean(formula::contrast(formula::scaled(c, q), m_contrast));
        return rgb_t{g, g, g};
    });
}
