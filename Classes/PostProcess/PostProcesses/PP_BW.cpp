/*
 * Makes a grey from the mean of the three contrasted channels, then multiplies it by the second
 * parameter.
 */
#include "PostProcess/PostProcesses/PP_BW.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"

void PP_BW::prepare_for_process(const RenderRun& run)
{
    m_contrast = run.param_1()->value();
    m_overbright = run.param_2()->value();
}

rgb_t PP_BW::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const uint8_t* p = run.data + (size_t(x) + size_t(y) * size_t(run.width)) * 4;
    const float c = 0.003921569f;
    const float k = float(m_contrast);
    const float t = ((p[1] * c - 0.5f) * k + 0.5f) + ((p[2] * c - 0.5f) * k + 0.5f) + ((p[3] * c - 0.5f) * k + 0.5f);
    // With contrast 4 and overbright 3, a grey of 0.375 gives 0, while 0.5 gives 1.5, well past
    // white.
    const float v = float(double(t) / 3.0 * m_overbright);
    return {v, v, v};
}
