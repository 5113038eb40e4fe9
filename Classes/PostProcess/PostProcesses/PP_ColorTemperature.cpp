#include "PostProcess/PostProcesses/PP_ColorTemperature.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>

namespace {
// Relative colour of black-body light. Rows count from 4000 K in steps of 100 K (6700 K and
// 6800 K have no row, so row 30 is 7200 K and row 80 is 12200 K); only the rows the variants
// read are kept.
struct BlackBodyRow {
    int row;
    rgb_t colour;
};
constexpr BlackBodyRow blackBodyWhiteBalance[] = {
    {0, {1.0f, 0.6636f, 0.3583f}},  // 4000 K
    {10, {1.0f, 0.7992f, 0.6045f}}, // 5000 K
    {18, {1.0f, 0.8836f, 0.8000f}}, // 5800 K
    {30, {0.9337f, 0.9150f, 1.0f}}, // 7200 K
    {50, {0.6925f, 0.7522f, 1.0f}}, // 9200 K
    {80, {0.5431f, 0.6389f, 1.0f}}, // 12200 K
};
}

rgb_t PP_ColorTemperature::lightColourOfVariant(int variant)
{
    static constexpr int kRowOfVariant[] = {0, 10, 18, 30, 50, 80};
    const int row = (variant >= 0 && variant <= 5) ? kRowOfVariant[variant] : 0;
    for (const BlackBodyRow& r : blackBodyWhiteBalance)
        if (r.row == row) return r.colour;
    return blackBodyWhiteBalance[0].colour;
}

void PP_ColorTemperature::prepare_for_process(const RenderRun& run)
{
    const rgb_t light = lightColourOfVariant(m_type);
    const rgb_t g{1.0f / light.r, 1.0f / light.g, 1.0f / light.b};
    const float m = std::min({g.r, g.g, g.b});
    m_rgb_mult = {g.r / m, g.g / m, g.b / m};
    m_float_param1 = run.param_1()->value();
}

rgb_t PP_ColorTemperature::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = formula::sourcePixel(run, x, y);
    const float a = float(m_float_param1);
    const rgb_t& k = m_rgb_mult;
    return {s.r + (k.r * s.r - s.r) * a, s.g + (k.g * s.g - s.g) * a, s.b + (k.b * s.b - s.b) * a};
}
