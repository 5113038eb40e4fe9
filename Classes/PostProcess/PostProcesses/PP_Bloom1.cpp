#include "PostProcess/PostProcesses/PP_Bloom1.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/EdgeBlurSampled.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/PostProcesses/SampledGrid.h"
#include <algorithm>
#include <cstdio>

namespace {
struct Variant {
    const char* name;
    double brightness, glow;
};
constexpr Variant kVariants[] = {
    {"Glow Vivid Color", 0.6, 0.76}, {"Glow Grayscale", 0.7, 0.4}, {"Glowing Edges", 0.7, 0.6},
    {"Sepia Glow", 0.7, 0.6},        {"Yellow Glow", 0.7, 0.6},    {"Pink Glow", 0.7, 0.6},
};
bool known(int type)
{
    return type >= 0 && type <= 5;
}

// A tint colour × k, plus 0.3, per channel.
rgb_t tinted(double r, double g, double b, double k)
{
    return {float(r * k + 0.3), float(g * k + 0.3), float(b * k + 0.3)};
}
}

PP_Bloom1::~PP_Bloom1()
{
    tex_free(mp_tex);
}

QString PP_Bloom1::get_name()
{
    return known(m_type) ? QString::fromUtf8(kVariants[m_type].name) : QStringLiteral("none");
}

PostProcessParameter* PP_Bloom1::param_1()
{
    if (!known(m_type)) return nullptr;
    return makeParam(m_param_1, QStringLiteral("Brightness"), 0.1, 1.0, kVariants[m_type].brightness);
}

PostProcessParameter* PP_Bloom1::param_2()
{
    if (!known(m_type)) return nullptr;
    return makeParam(m_param_2, QStringLiteral("Glow Amount"), 0.1, 1.0, kVariants[m_type].glow);
}

void PP_Bloom1::prepare_for_process()
{
    if (PostProcessParameter* p = param_1()) m_float_param1 = p->value();
    if (PostProcessParameter* p = param_2()) m_float_param2 = p->value();
    tex_free(mp_tex);
    m_rows_done = false;
    mp_tex = tex_create_empty(m_width, m_height, 4);
    if (!mp_tex->data) std::fputs("Memory not allocated!\n", stderr);
    if (m_type == 2) {
        const int r = std::max(1, int(double(float(std::min(m_width, m_height))) / 100.0));
        // The edge map reads the working bitmap only, so a preview leaves the picture as it was.
        if (mp_tex->data)
            edgeBlurARGBOnGrid(gp_data, mp_tex->data, mp_tex->width, mp_tex->height, m_width * 4, r, r,
                               sampled::gridStep(m_preview_mode, step_x), sampled::gridStep(m_preview_mode, step_y));
    } else {
        const int w = m_preview_mode ? preview_w : m_width;
        _currentRadius = uint64_t(std::clamp(w / 100, 1, GaussianBlur::kMaxPassRadius));
        // Both Gaussian passes over whole rows now, on every core, with the per-pixel passes'
        // sums: the render then only reads the texture, one pass, row by row.
        if (mp_tex->data && s_blur_rows_first) {
            const int r = int(_currentRadius);
            m_rows_done = GaussianBlur::sharedGaussianBlur().gaussianBlurPassesForRows(
                gp_data, mp_tex->data, m_width, m_height, step_x, [r](int) { return r; },
                [this] { return isCancelled(); });
        }
    }
}

rgb_t PP_Bloom1::process_pixel_x(int x, int y, int pass)
{
    const bool haveTexture = mp_tex && mp_tex->data;
    const int radius = int(_currentRadius);
    if (pass == 0 && m_type != 2 && !m_rows_done) {
        // The second pass reads only columns this pass wrote: the shared blur clamps its taps to
        // the last column visited at this step.
        if (haveTexture)
            GaussianBlur::sharedGaussianBlur().gaussianBlurFirstPassForData(gp_data, mp_tex, radius, step_x, x, y);
        return {}; // the second pass writes every pixel again
    }
    rgb_t b{};
    if (m_type != 2 && haveTexture) {
        if (m_rows_done) {
            // The second pass's answer, kept as its bytes.
            const uint8_t* t = mp_tex->data + (size_t(x) + size_t(y) * size_t(mp_tex->width)) * 4;
            b = {float(t[1]) / 255.0f, float(t[2]) / 255.0f, float(t[3]) / 255.0f};
        } else {
            b = GaussianBlur::sharedGaussianBlur().gaussianBlurSecondPassForTexture(mp_tex, radius, step_x, x, y);
        }
    }
    const float m = (b.g + b.r + b.b) / 3;
    const double P1 = m_float_param1, P2 = m_float_param2;
    const rgb_t s = formula::sourcePixel(x, y);
    rgb_t L, G;
    switch (m_type) {
    case 0:
        L = formula::scaled(do_saturation(formula::contrast(s, 2.0), 2.0f), P1);
        G = formula::scaled(b, P2);
        break;
    case 1: {
        const float g = float(formula::greyOfBytes(formula::pixelBytes(x, y)) * P1), glow = float(2.0 * m * P2);
        L = {g, g, g};
        G = {glow, glow, glow};
        break;
    }
    case 2: {
        L = formula::scaled(formula::contrast(s, 1.5), P1);
        G = {};
        if (haveTexture) {
            const uint8_t* t = mp_tex->data + (size_t(x) + size_t(y) * size_t(mp_tex->width)) * 4;
            G = {float((1 - t[1] / 255.0f) * 2.0 * P2), float((1 - t[2] / 255.0f) * 2.0 * P2),
                 float((1 - t[3] / 255.0f) * 2.0 * P2)};
        }
        break;
    }
    case 3:
    case 4:
    case 5: {
        const float v = float(formula::greyOfBytes(formula::pixelBytes(x, y)) * P1 * 0.7);
        const float l = float((v - 0.5) * (m_type == 3 ? 2.0 : 1.4) + 0.5);
        L = {l, l, l};
        if (m_type == 3) G = tinted(99 / 255.0, 44 / 255.0, 1 / 255.0, m * P2 * 2.8);
        else if (m_type == 4) G = tinted(1.0, 158 / 255.0, 0.0, m * P2 * 1.6);
        else G = tinted(245 / 255.0, 36 / 255.0, 144 / 255.0, m * P2 * 1.6);
        break;
    }
    default: L = G = {}; break;
    }
    return blend_add(L, G);
}

ROW_LOOP_BODY(PP_Bloom1)

void PP_Bloom1::process_ended()
{
    tex_free(mp_tex);
    mp_tex = nullptr;
}
