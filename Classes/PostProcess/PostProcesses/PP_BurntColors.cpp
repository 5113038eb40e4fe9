#include "PostProcess/PostProcesses/PP_BurntColors.h"
#include "PostProcess/Additional/PixelKernels.h"

PostProcessParameter* PP_BurntColors::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Amount"), 0.3, 1.5, 1.0);
}

PostProcessParameter* PP_BurntColors::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Brightnes"), 0.0, 0.5, 0.0);
}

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
    const float f = float(3.0 * m_scale);
    const rgb_t c{(p[1] * k - 0.5f) * f + 0.5f, (p[2] * k - 0.5f) * f + 0.5f, (p[3] * k - 0.5f) * f + 0.5f};
    const rgb_t d = do_saturation(c, float(4.0 * m_scale));
    return {float(d.r + m_brightnes), float(d.g + m_brightnes), float(d.b + m_brightnes)};
}

ROW_LOOP_BODY(PP_BurntColors)
