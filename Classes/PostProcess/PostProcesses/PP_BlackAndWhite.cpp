#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"

PostProcessParameter* PP_BlackAndWhite::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Contrast"), 0.4, 2.0, 1.0);
}

void PP_BlackAndWhite::prepare_for_process()
{
    m_contrast = param_1()->value();
}

rgb_t PP_BlackAndWhite::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const uint8_t* p = gp_data + (size_t(x) + size_t(y) * size_t(g_width)) * 4;
    const float k = 0.003921569f;
    const float r = p[1] * k, g = p[2] * k, b = p[3] * k;
    // The weights add up to 1.03, which brightens white a little past the top; the driver clamps.
    const float l = float(0.33 * r + 0.59 * g + 0.11 * b);
    const float v = (l - 0.5f) * float(m_contrast) + 0.5f;
    return {v, v, v};
}
