#include "PostProcess/PostProcesses/PP_FalseMirror.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>

namespace {
struct Slider {
    double min, max, def;
};
struct Variant {
    const char* name;
    Slider distortion;
    Slider frequency; // min == max == 0: no such slider
};
constexpr Variant kVariants[] = {
    {"False Mirror 1", {0.6, 2.0, 1.0}, {0.5, 1.5, 1.0}},
    {"False Mirror 2", {0.5, 1.4, 1.0}, {0, 0, 0}},
    {"False Mirror 3", {0.6, 2.0, 1.0}, {0.5, 1.5, 1.0}},
    {"False Mirror 4", {0.3, 3.0, 1.0}, {0, 0, 0}},
    {"Rippled Glass 1", {0.3, 4.0, 2.0}, {0.2, 4.0, 2.0}},
    {"Rippled Glass 2", {0.3, 3.5, 2.2}, {0.2, 4.0, 3.0}},
    {"Rippled Glass Dotted", {1.5, 4.0, 2.5}, {2.0, 5.0, 3.0}},
};
constexpr int kCount = int(sizeof(kVariants) / sizeof(kVariants[0]));
bool known(int type) { return type >= 0 && type < kCount; }

// The two columns (or rows) a bilinear sample at f reads and its weight toward the second; at
// the far edge the pair steps back one, so the weight runs past 1.
void axis(float f, int n, int& i0, int& i1, float& t)
{
    if (n < 2) {
        i0 = i1 = 0;
        t = 0;
        return;
    }
    int i = std::clamp(int(std::floor(f)), 0, n - 1);
    if (i + 1 >= n) i = n - 2;
    i0 = i;
    i1 = i + 1;
    t = f - float(i);
}
}

QString PP_FalseMirror::get_name()
{
    if (known(m_type)) return QString::fromUtf8(kVariants[m_type].name);
    return m_type == 7 ? QStringLiteral("Fish Eye") : QStringLiteral("none");
}

PostProcessParameter* PP_FalseMirror::param_1()
{
    if (!known(m_type)) return nullptr;
    const Slider& s = kVariants[m_type].distortion;
    return makeParam(m_param_1, QStringLiteral("Distortion"), s.min, s.max, s.def);
}

PostProcessParameter* PP_FalseMirror::param_2()
{
    if (!known(m_type)) return nullptr;
    const Slider& s = kVariants[m_type].frequency;
    if (s.max == 0) return nullptr;
    return makeParam(m_param_2, QStringLiteral("Frequency"), s.min, s.max, s.def);
}

void PP_FalseMirror::prepare_for_process()
{
    const double W = g_width;
    const double distortion = param_1() ? param_1()->value() : 0.0;
    const double frequency = param_2() ? param_2()->value() : 1.0;
    m_float_param1 = m_float_param2 = 0;
    switch (m_type) {
    case 0:
    case 2:
        m_float_param1 = W * distortion / 60;
        m_float_param2 = W / (frequency * 30);
        break;
    case 1: m_float_param1 = distortion * (g_width / 60); break;
    case 3: m_float_param1 = W * distortion / 20; break;
    case 4:
    case 5:
    case 6:
        m_float_param1 = W / 200 * distortion;
        m_float_param2 = W / (frequency * 100);
        break;
    default: break;
    }
}

float PP_FalseMirror::mirror(float v, int n)
{
    float a = std::fabs(v);
    if (a >= n) a = 2.0f * n - a - 1;
    // Only an amplitude beyond the picture's size can still lie outside after one reflection.
    return a < 0 ? 0.0f : a;
}

rgb_t PP_FalseMirror::get_pixel_bilinear(float fx, float fy)
{
    const int W = g_width, H = g_height;
    if (!gp_data || W <= 0 || H <= 0) return {};
    int x0, x1, y0, y1;
    float tx, ty;
    axis(fx, W, x0, x1, tx);
    axis(fy, H, y0, y1, ty);
    const size_t stride = size_t(W) * 4;
    const uint8_t* tl = gp_data + size_t(y0) * stride + size_t(x0) * 4;
    const uint8_t* tr = gp_data + size_t(y0) * stride + size_t(x1) * 4;
    const uint8_t* bl = gp_data + size_t(y1) * stride + size_t(x0) * 4;
    const uint8_t* br = gp_data + size_t(y1) * stride + size_t(x1) * 4;
    float c[3];
    for (int k = 1; k <= 3; ++k)
        c[k - 1] = ((tl[k] * (1 - tx) + tr[k] * tx) * (1 - ty) + (bl[k] * (1 - tx) + br[k] * tx) * ty) / 255.0f;
    return {c[0], c[1], c[2]};
}

rgb_t PP_FalseMirror::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const int W = g_width, H = g_height;
    const double A = m_float_param1, B = m_float_param2;
    double sx = x, sy = y;
    switch (m_type) {
    case 0: {
        const double a = x / B;
        sx = mirror(float(x + A * std::sin(a)), W);
        sy = mirror(float(y - A * std::cos(a)), H);
        break;
    }
    case 1: {
        // Pictures narrower than 30 pixels would have no period at all.
        const int p = std::max(1, W / 30);
        sy = mirror(float(y - A * std::sin(double(y) / p)), H);
        break;
    }
    case 2: sx = mirror(float(x + A * std::sin(y / B)), W); break;
    case 3: sx = mirror(float(x + A * std::cos((double(x) / W - 0.5) * 10)), W); break;
    case 4:
        sx = mirror(float(x + A * std::cos(y / B)), W);
        sy = mirror(float(y - A * std::sin(x / B)), H);
        break;
    case 5:
        sx = mirror(float(x + A * std::cos(x / B)), W);
        sy = mirror(float(y - A * std::sin(y / B)), H);
        break;
    case 6:
        sx = x + 2 * A * std::cos(x / B) * std::cos(y / B);
        if (sx < 0 || sx > W) sx = x;
        break;
    default: return formula::sourcePixel(x, y);
    }
    return get_pixel_bilinear(float(sx), float(sy));
}

ROW_LOOP_BODY(PP_FalseMirror)
