/*
 * Stretches each channel about mid-grey, saturates the result and then adds a constant.
 */
#include "PostProcess/PostProcesses/PP_BurntColors.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/Additional/PixelKernels.h"

void PP_BurntColors::prepare_for_process(const RenderRun& run)
{
    m_scale = run.param_1()->value();
    m_brightnes = run.param_2()->value();
}

rgb_t PP_BurntColors::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const uint8_t* p = run.data + (size_t(x) + size_t(y) * size_t(run.width)) * 4;
    const float k = 0.003921569f;
    // One slider drives both steps: at 1.0 the contrast is 3 and the saturation 4, so a byte of
    // 255 enters saturation at about 2.0, unclamped.
    const float f = float(3.0 * m_scale);
    const rgb_t c{(p[1] * k - 0.5f) * f + 0.5f, (p[2] * k - 0.5f) * f + 0.5f, (p[3] * k - 0.5f) * f + 0.5f};
    const rgb_t d = do_saturation(c, float(4.0 * m_scale));
    return {float(d.r + m_brightnes), float(d.g + m_brightnes), float(d.b + m_brightnes)};
}
