#include "PostProcess/PostProcesses/PP_LensFilter.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>

namespace {
struct Lens {
    const char* name;
    rgb_t colour;
};

const Lens kLenses[10] = {
    {"Red", {1, 0.19215687f, 0.19215687f}},
    {"Green", {0.41960785f, 1, 0.19215687f}},
    {"Blue", {0.34509805f, 0.34509805f, 1}},
    {"Lilac", {0.7058824f, 0.5294118f, 1}},
    {"Violet", {1, 0.19215687f, 0.9843137f}},
    {"Pink", {1, 0.5529412f, 0.5372549f}},
    {"Orange", {1, 0.39215687f, 0.19215687f}},
    {"Yellow", {1, 0.94509804f, 0.19215687f}},
    {"Light Green", {0.76862746f, 1, 0.19215687f}},
    {"Turquoise", {0.19215687f, 0.99607843f, 1}},
};

bool inTable(int t)
{
    return t >= 0 && t < 10;
}
}

rgb_t PP_LensFilter::lensColour(int t)
{
    return kLenses[std::clamp(t, 0, 9)].colour;
}

QString PP_LensFilter::get_name()
{
    if (!inTable(m_type)) return QStringLiteral("Lenses Light");
    return QStringLiteral("%1 Lense").arg(QLatin1String(kLenses[m_type].name));
}

QString PP_LensFilter_Hard::get_name()
{
    if (!inTable(m_type)) return QStringLiteral("Lenses Mono");
    return QStringLiteral("%1 Lense Mono").arg(QLatin1String(kLenses[m_type].name));
}

PostProcessParameter* PP_LensFilter::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Contrast"), -0.4, 0.4, 0);
}

void PP_LensFilter::prepare_for_process(const RenderRun& run)
{
    m_k = float(run.param_1()->value() + 1.35);
}

rgb_t PP_LensFilter::contrasted(const RenderRun& run, int x, int y) const
{
    const rgb_t s = formula::sourcePixel(run, x, y);
    return {(s.r - 0.5f) * m_k + 0.5f, (s.g - 0.5f) * m_k + 0.5f, (s.b - 0.5f) * m_k + 0.5f};
}

rgb_t PP_LensFilter::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = contrasted(run, x, y);
    const rgb_t L = lensColour(m_type);
    return {c.r * L.r, c.g * L.g, c.b * L.b};
}

ROW_LOOP_BODY(PP_LensFilter)

rgb_t PP_LensFilter_Hard::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const rgb_t c = contrasted(run, x, y);
    const float g = float((c.b + c.r + c.g) * 0.3333333333333333);
    const rgb_t L = lensColour(m_type);
    return {g * L.r, g * L.g, g * L.b};
}

ROW_LOOP_BODY(PP_LensFilter_Hard)
