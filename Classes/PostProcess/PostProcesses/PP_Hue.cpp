#include "PostProcess/PostProcesses/PP_Hue.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"

namespace {
struct Variant {
    const char* name;
    float shift;
};
constexpr Variant kVariants[] = {{"Hue Blue", 0.6f},   {"Hue Green", 0.3f},  {"Hue Pink", 0.9f}, {"Hue Turquoise", 0.5f},
                                 {"Hue Purple", 0.75f}, {"Hue Yellow", 0.15f}, {"Hue Red", -0.05f}};
constexpr int kCount = int(sizeof(kVariants) / sizeof(kVariants[0]));
bool known(int type) { return type >= 0 && type < kCount; }
}

QString PP_Hue::get_name()
{
    return known(m_type) ? QString::fromUtf8(kVariants[m_type].name) : QStringLiteral("none");
}

float PP_Hue::hueShift(int type)
{
    return known(type) ? kVariants[type].shift : 0.0f;
}

PostProcessParameter* PP_Hue::param_1()
{
    if (!known(m_type)) return nullptr;
    return makeParam(m_param_1, QStringLiteral("Amount"), 0.1, 2.0, 1.0);
}

void PP_Hue::prepare_for_process()
{
    PostProcessParameter* p = param_1();
    m_amount = p ? p->value() : 0.0;
    m_saturation = m_amount;
}

rgb_t PP_Hue::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = formula::sourcePixel(x, y);
    rgb_t hsl = RGBToHSL(s);
    // "Hue Red" may leave a hue slightly below 0; the conversion wraps it.
    hsl.r += hueShift(m_type);
    if (hsl.r > 1) hsl.r -= 1;
    const rgb_t c = HSLToRGB(hsl);
    return {float(s.r + (c.r - s.r) * m_amount), float(s.g + (c.g - s.g) * m_amount),
            float(s.b + (c.b - s.b) * m_amount)};
}
