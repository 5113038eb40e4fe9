#include "PostProcess/PostProcesses/SketchEffects.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>

using formula::sourcePixel;

namespace {
constexpr float k250 = 0.98039216f, k200 = 0.78431374f, k60 = 0.23529412f, k150 = 0.5882353f;

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

int byteOf(uint32_t packed, int c)
{
    return int(packed >> (8 * c) & 255);
}

// Eight tones of μ, with contrast about 0.5 at a quarter strength, kept in 0..1.
float posterisedTone(float mu, double contrast)
{
    const float q = float(int(mu * 255.0f) & 0xE0) / 255.0f;
    const float l = float(contrast * (q - 0.5) * 0.25 + 0.5);
    return std::clamp(l, 0.0f, 1.0f);
}
}

// ---- shared

SketchBase::~SketchBase()
{
    freeTextures();
}

void SketchBase::freeTextures()
{
    for (auto* t : {&m_scrapes1, &m_scrapes2, &m_scrapes3, &m_tex}) t->reset();
}

void SketchBase::process_ended()
{
    freeTextures();
}

void SketchBase::loadStrokes(const char* dark, const char* middle, const char* light)
{
    freeTextures();
    m_scrapes1 = tex_kept_from_file(QString::fromLatin1(dark));
    m_scrapes2 = tex_kept_from_file(QString::fromLatin1(middle));
    m_scrapes3 = tex_kept_from_file(QString::fromLatin1(light));
}

uint32_t SketchBase::strokeAt(float mu, float u, float v) const
{
    const Texture* t = (mu < k60 ? m_scrapes1 : (mu < k150 ? m_scrapes2 : m_scrapes3)).get();
    return tex_get_pixel_bilinear_rgba(t, u, v);
}

int SketchBase::edgeDistance(double edges) const
{
    return std::max(1, int(double(getEdgesScale()) * edges));
}

float SketchBase::edgeTerm(int x, int y, float sum, int rho)
{
    const rgb_t b = do_blur(x, y, float(rho));
    const float beta = b.r + b.g + b.b;
    return clamp01(1 + std::min(0.0f, (sum - beta) * 4 * 0.33333334f));
}

// ---- Pencil Sketch and Old Sketch

PostProcessParameter* PP_SketchA::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Edges"), 1, 20, 5);
}

PostProcessParameter* PP_SketchA::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Contrast"), 1, 3, 2);
}

void PP_SketchA::prepare_for_process()
{
    loadStrokes("Scpaper-crs_2x.jpg", "Scpaper-obl_2x.jpg", "Scpaper-vert2_2x.jpg");
    m_contrast = float(param_2()->value());
    m_rho = edgeDistance(param_1()->value());
}

float PP_SketchA::pencil(int x, int y)
{
    const rgb_t s = sourcePixel(x, y);
    const float sum = s.r + s.g + s.b, mu = sum / 3;
    const uint32_t stroke = strokeAt(mu, 2.5f * float(x) / float(m_width), 2.5f * float(y) / float(m_height));
    const float k = clamp01((float(byteOf(stroke, 0)) / 255 - k250) * m_contrast + k250);
    const float e = edgeTerm(x, y, sum, m_rho);
    return (e + mu) * k * 0.5f;
}

rgb_t PP_SketchA::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const float v = pencil(x, y);
    return {v, v, v};
}

ROW_LOOP_BODY(PP_SketchA)

void PP_SketchF::prepare_for_process()
{
    PP_SketchA::prepare_for_process();
    m_tex = tex_kept_from_file(QStringLiteral("pf_old_paper.jpg"));
}

rgb_t PP_SketchF::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const float v = pencil(x, y);
    // One sheet over the whole picture, read with rows and columns exchanged.
    const uint32_t p = tex_get_pixel_bilinear_rgba(m_tex.get(), float(y) / float(m_height), float(x) / float(m_width));
    return {float(byteOf(p, 0)) / 255 * v, float(byteOf(p, 1)) / 255 * v, float(byteOf(p, 2)) / 255 * v};
}

ROW_LOOP_BODY(PP_SketchF)

// ---- Color Pencil Sketch

PostProcessParameter* PP_SketchB::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Edges"), 1, 10, 1);
}

PostProcessParameter* PP_SketchB::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Contrast"), 1, 5, 2);
}

void PP_SketchB::freeTextures()
{
    SketchBase::freeTextures();
    m_gradient.reset();
}

void PP_SketchB::prepare_for_process()
{
    loadStrokes("Scpaper-crs1_2x.jpg", "Scpaper-obl1_2x.jpg", "Scpaper-vert21_2x.jpg");
    m_gradient = std::make_unique<ImageEditable>(imageNamed(QStringLiteral("gradient.png")));
    m_k = float(param_2()->get_inverted_value());
    m_rho = edgeDistance(param_1()->value());
}

rgb_t PP_SketchB::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = sourcePixel(x, y);
    const float sum = s.r + s.g + s.b, mu = sum / 3;
    const uint32_t stroke = strokeAt(mu, 2.5f * float(y) / float(m_height), 2.5f * float(x) / float(m_width));

    // The tone curve is the red of the gradient's first row, n pixels in. The index is kept inside
    // that row: a narrower gradient reads its last pixel rather than the rows after it (or memory
    // past a small picture), and a missing one leaves the colour as it is.
    rgb_t c = s;
    const int n = int(mu * 255.0f);
    const uint64_t gw = m_gradient ? m_gradient->width() : 0;
    if (n > 0 && gw > 0 && m_gradient->height() > 0) {
        const uint64_t i = std::min<uint64_t>(uint64_t(n), gw - 1);
        const float m = float(m_gradient->data()[4 * i]) / float(n);
        c = {clamp01(s.r * m), clamp01(s.g * m), clamp01(s.b * m)};
    }
    const float e = edgeTerm(x, y, sum, m_rho);
    auto channel = [&](float cc, int S) {
        const float w = clamp01((k200 - float(S) / 255) * m_k + k200);
        return (w * cc + (1 - w)) * e;
    };
    return {channel(c.r, byteOf(stroke, 0)), channel(c.g, byteOf(stroke, 1)), channel(c.b, byteOf(stroke, 2))};
}

ROW_LOOP_BODY(PP_SketchB)

// ---- Pen Sketch

PostProcessParameter* PP_SketchC::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Contrast"), 1, 8, 4.5);
}

PostProcessParameter* PP_SketchC::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Brightness"), double(-0.3f), double(0.3f), 0);
}

void PP_SketchC::prepare_for_process()
{
    loadStrokes("Scpaper-crs_2x.jpg", "Scpaper-obl_2x.jpg", "Scpaper-vert2_2x.jpg");
    m_contrast = float(param_1()->value());
    m_brightness = float(param_2()->value());
    m_rho = std::max(1, int(getEdgesScale() * 5.0f));
}

rgb_t PP_SketchC::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const rgb_t s = sourcePixel(x, y);
    const float sum = s.r + s.g + s.b, mu = sum / 3;
    const uint32_t stroke = strokeAt(mu, 3.0f * float(x) / float(m_width), 3.0f * float(y) / float(m_height));
    const int S = byteOf(stroke, 0) + byteOf(stroke, 1) + byteOf(stroke, 2);
    const float p = clamp01((float(S) * 0.0013071896f - k250) * 2 + k250);
    const float g = clamp01(m_contrast * (mu - 0.5f) * 0.25f + 0.5f);
    const float e = edgeTerm(x, y, sum, m_rho);
    const float F = p * ((e + g) * 0.5f);
    const float F2 = F * F;
    const double twoF = 2.0 * F;
    auto ramp = [&](double square, int ink) { return clamp01(float(square * F2 + twoF * ink / 255.0) + m_brightness); };
    return {ramp(0.8588235294117648, 18), ramp(0.7647058823529411, 30), ramp(0.019607843137254943, 125)};
}

ROW_LOOP_BODY(PP_SketchC)

// ---- Charcoal sketches

PostProcessParameter* PP_SketchD::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Contrast"), 1, 8, 4.5);
}

PostProcessParameter* PP_SketchD::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Brightness"), double(-0.3f), double(0.3f), 0);
}

void PP_SketchD::prepare_for_process()
{
    freeTextures();
    m_tex = tex_kept_from_file(QStringLiteral("Scetch_black.jpg"));
    m_contrast = param_1()->value();
    m_brightness = param_2()->value();
}

rgb_t PP_SketchD::charcoal(int x, int y) const
{
    const rgb_t s = sourcePixel(x, y);
    const float l = posterisedTone((s.r + s.g + s.b) / 3, m_contrast);
    const uint32_t T = tex_get_pixel_bilinear_rgba(m_tex.get(), float(x) / float(m_width), float(y) / float(m_height));
    auto channel = [&](int c) { return float(double(float(byteOf(T, c)) / 255 + l) + m_brightness); };
    return {channel(0), channel(1), channel(2)};
}

rgb_t PP_SketchD::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const rgb_t t = charcoal(x, y);
    return {clamp01(t.r), clamp01(t.g), clamp01(t.b)};
}

ROW_LOOP_BODY(PP_SketchD)

rgb_t PP_SketchE::process_pixel_x(int x, int y, int pass)
{
    (void)pass;
    const rgb_t t = charcoal(x, y);
    const rgb_t c = blend_soft_light({std::max(0.0f, t.r), std::max(0.0f, t.g), std::max(0.0f, t.b)}, sourcePixel(x, y));
    return {std::min(1.0f, c.r), std::min(1.0f, c.g), std::min(1.0f, c.b)};
}

ROW_LOOP_BODY(PP_SketchE)
