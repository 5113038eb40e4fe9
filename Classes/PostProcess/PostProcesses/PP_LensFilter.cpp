/*
 * Applies contrast to the source and multiplies it by a glass colour chosen by variant. The mono
 * class inherits the contrast step and its factor, and differs only in averaging the channels
 * before the glass.
 */
#include "PostProcess/PostProcesses/PP_LensFilter.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>

namespace {
// The glass colour of variants 0 to 9: Red, Green, Blue, Lilac, Violet, Pink, Orange, Yellow,
// Light Green, Turquoise.
constexpr rgb_t kLenses[10] = {
    {1, 0.19215687f, 0.19215687f},  {0.41960785f, 1, 0.19215687f}, {0.34509805f, 0.34509805f, 1},
    {0.7058824f, 0.5294118f, 1},    {1, 0.19215687f, 0.9843137f},  {1, 0.5529412f, 0.5372549f},
    {1, 0.39215687f, 0.19215687f},  {1, 0.94509804f, 0.19215687f}, {0.76862746f, 1, 0.19215687f},
    {0.19215687f, 0.99607843f, 1},
};
}

rgb_t PP_LensFilter::lensColour(int t)
{
    // The clamp keeps the index inside the table: −1 takes row 0.
    return kLenses[std::clamp(t, 0, 9)];
}

void PP_LensFilter::prepare_for_process(const RenderRun& run)
{
    // The slider is an offset: 0 gives a factor of 1.35.
    m_k = float(run.param_1()->value() + 1.35);
}

rgb_t PP_LensFilter::contrasted(const RenderRun& run, int x, int y) const
{
    const rgb_t s = formula::sourcePixel(run, x, y);
    // Contrast pivots on 0.5 and isn't clamped here: at 1.35, 0.8 becomes 0.905 and 0.1 becomes
    // −0.04.
    return {(s.r - 0.5f) * m_k + 0.5f, (s.g - 0.5f) * m_k + 0.5f, (s.b - 0.5f) * m_k + 0.5f};
}

rgb_t PP_LensFilter::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = contrasted(run, x, y);
    const rgb_t L = lensColour(m_type);
    return {c.r * L.r, c.g * L.g, c.b * L.b};
}

rgb_t PP_LensFilter_Hard::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = contrasted(run, x, y);
    const float g = float((c.b + c.r + c.g) * 0.3333333333333333);
    const rgb_t L = lensColour(m_type);
    return {g * L.r, g * L.g, g * L.b};
}
