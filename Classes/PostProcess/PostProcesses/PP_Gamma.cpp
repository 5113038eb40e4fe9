/*
 * Raises each colour channel of the source pixel to the power 1 / Gamma and caps the result at 1.
 */
#include "PostProcess/PostProcesses/PP_Gamma.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <cmath>

PostProcessParameter* PP_Gamma::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Gamma"), 0.1, 1.9, 1.0);
}

rgb_t PP_Gamma::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = formula::sourcePixel(run, x, y);
    // A value of 0.5 gives exponent 2, so a channel of 0.5 darkens to 0.25.
    const double e = 1.0 / run.param_1()->value();
    auto curve = [e](float c) { return float(std::min(std::pow(double(c), e), 1.0)); };
    return {curve(s.r), curve(s.g), curve(s.b)};
}
