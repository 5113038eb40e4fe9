/*
 * Rounds each channel down to a multiple of 1/n, where n is the whole part of the first parameter.
 */
#include "PostProcess/PostProcesses/PP_ArtFilter4.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"

void PP_ArtFilter4::prepare_for_process(const RenderRun& run)
{
    // Only whole level counts make sense; the slider's fraction is dropped.
    m_amount = int32_t(run.param_1()->value());
}

rgb_t PP_ArtFilter4::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const uint8_t* p = run.data + (size_t(x) + size_t(y) * size_t(run.width)) * 4;
    const float k = 0.003921569f;
    const float n = float(m_amount);
    // The cast truncates: with n = 5, 0.5 becomes 2.5, then 2, then 0.4. Only a full channel
    // reaches 1.0, so five steps give six possible values.
    auto level = [n](float s) { return float(int(s * n)) / n; };
    return {level(p[1] * k), level(p[2] * k), level(p[3] * k)};
}
